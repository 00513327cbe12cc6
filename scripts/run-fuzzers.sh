#!/usr/bin/env bash
# Runs every libFuzzer target built in BUILD_DIR/fuzz for FUZZ_SECONDS seconds
# each (default 60), each over a scratch copy of its seed corpus (gathered by
# the build in BUILD_DIR/fuzz/corpus/) so that the seeds do not grow, and with
# its dictionary when fuzz/ has one. Prints the executions of each target and
# fails when any target finds a crash; crashing inputs are kept in
# BUILD_DIR/fuzz-artifacts/<target>/.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=${FUZZ_SECONDS:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/lirabo-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
targets=("$build"/fuzz/*_fuzzer)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 2
fi

failed=0
total=0
printf '%-24s %14s  %s\n' target executions result
for exe in "${targets[@]}"; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe" _fuzzer)
  corpus="$work/$name"
  mkdir -p "$corpus"
  # Seeds and dictionary by the target's name, or by its first word (rtf_reader
  # uses corpus/rtf/ and fuzz/rtf.dict).
  for seeds in "$build/fuzz/corpus/$name" "$build/fuzz/corpus/${name%%_*}" ""; do
    if [ -d "$seeds" ]; then
      cp -r "$seeds"/. "$corpus"/
      break
    fi
  done
  [ -n "$seeds" ] || echo "$name: no seeds in $build/fuzz/corpus, starting from nothing" >&2
  dict=()
  for file in "$root/fuzz/$name.dict" "$root/fuzz/${name%%_*}.dict"; do
    if [ -f "$file" ]; then
      dict=(-dict="$file")
      break
    fi
  done
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$artifacts"
  log="$work/$name.log"
  ( cd "$work" && "$exe" "${dict[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$corpus" ) >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=${execs:-0}
  if [ $rc -eq 0 ]; then
    result=ok
    total=$((total + execs))
  else
    result="CRASH (exit $rc), inputs in $artifacts"
    failed=1
    grep -E -A8 'PROPERTY FAILED|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error' "$log" | head -n 40 >&2
  fi
  printf '%-24s %14s  %s\n' "$name" "$execs" "$result"
done
echo "total executions without a crash: $total (${seconds}s per target)"
exit $failed
