# Lirabo's two-command set-up: `make run` and `make test` install what is
# missing, configure, build and then start the reader or run the suite.

BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_BENCH?= build-bench
BUILD_FUZZ ?= build-fuzz
PREFIX     ?= /usr/local
DESTDIR    ?=
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DLIRABO_WERROR=ON

.PHONY: deps build run check test test-asan bench fuzz fuzz-smoke install deb format tidy clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/lirabo

# The quick suite: unit, widget and end-to-end tests of the normal build.
check: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Everything CI runs: the suite, the suite again under the sanitizers, and a
# short run of every fuzz target.
test: check test-asan fuzz-smoke

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLIRABO_SANITIZE=ON -DLIRABO_WERROR=ON
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLIRABO_BENCH=ON -DLIRABO_TESTS=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD_BENCH)/bench/lirabo-bench

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLIRABO_FUZZ=ON -DLIRABO_TESTS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh $(BUILD_FUZZ)

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=15

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

tidy: build
	clang-tidy -p $(BUILD) --quiet $$(git ls-files '*.cpp' | grep -v -E '^(fuzz|bench)/')

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_FUZZ)
