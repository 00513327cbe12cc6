# Lirabo's two-command set-up: `make run` and `make test` install what is
# missing, configure, build and then start the reader or run the suite.
# The build configurations are the presets in CMakePresets.json; their folders
# are named here only to reach what they hold.

BUILD        := build
BUILD_ASAN   := build-asan
BUILD_TSAN   := build-tsan
BUILD_BENCH  := build-bench
BUILD_FUZZ   := build-fuzz
PREFIX       ?= /usr/local
DESTDIR      ?=
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60

# The locales the suite runs under besides the caller's (test presets).
LOCALE_PRESETS := zh-utf8 zh-gb18030 c-locale

SHELL := bash

# One step at a time: each one already runs $(JOBS) jobs of its own.
.NOTPARALLEL:
.PHONY: deps build run check check-locales test test-asan test-tsan bench fuzz fuzz-smoke \
        install deb format format-check tidy clean

deps:
	@bash scripts/install-deps.sh

# Builds with what is installed; `make run` and `make test` install first.
build:
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset default -j $(JOBS)

run: deps build
	./$(BUILD)/lirabo

# The quick suite: unit, widget and end-to-end tests of the normal build.
check: build
	ctest --preset default -j $(JOBS)

# The same suite under zh_CN.UTF-8, zh_CN.GB18030 and C; every locale runs,
# then the target fails if any of them did.
check-locales: deps build
	@failed=""; for p in $(LOCALE_PRESETS); do \
	  echo "== ctest --preset $$p"; \
	  ctest --preset $$p -j $(JOBS) || failed="$$failed $$p"; \
	done; \
	if [ -n "$$failed" ]; then echo "the suite failed under:$$failed"; exit 1; fi

# Everything CI runs: the format check, the suite in every locale, the suite
# again under the sanitizers, the plain-C++ and document tests under
# ThreadSanitizer, and a short run of every fuzz target.
# (`make tidy` is left out: it takes a quarter of an hour on two cores.)
test: deps format-check check check-locales test-asan test-tsan fuzz-smoke

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD_BENCH)/bench/lirabo-bench

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzzers.sh $(BUILD_FUZZ)

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=15

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The package, then lintian over it: any error or warning fails (what it may
# say of Lirabo and why is in packaging/lintian-overrides).
deb: deps build
	rm -f $(BUILD)/lirabo_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error,warning --display-info --show-overrides $(BUILD)/lirabo_*.deb

CXX_FILES = $$(git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(CXX_FILES)

format-check:
	clang-format --dry-run -Werror $(CXX_FILES)

# clang-tidy over every tracked source, each with the flags of the build it
# belongs to: the normal build's compile_commands.json for the reader, the tools
# and the tests; the bench and fuzz configurations (configured, not built) for
# theirs. Generated sources (moc, rcc) are not tracked, so never checked. Any
# finding fails (.clang-tidy); only the findings are shown.
TIDY = set -o pipefail; run-clang-tidy -j $(JOBS) -quiet
TIDY_QUIET = 2>&1 | { grep -v -E '^(clang-tidy-[0-9]+ .* -quiet /|[0-9]+ warnings? generated\.$$)' || true; }
tidy_files = "$$(git ls-files $(1) | sed 's|.*|^$(CURDIR)/&$$|' | paste -sd '|')"
tidy: build
	cmake --preset bench >/dev/null
	cmake --preset fuzz >/dev/null
	$(TIDY) -p $(BUILD) $(call tidy_files,'*.cpp' ':!bench/' ':!fuzz/') $(TIDY_QUIET)
	$(TIDY) -p $(BUILD_BENCH) $(call tidy_files,'bench/*.cpp') $(TIDY_QUIET)
	$(TIDY) -p $(BUILD_FUZZ) $(call tidy_files,'fuzz/*.cpp') $(TIDY_QUIET)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_BENCH) $(BUILD_FUZZ)
