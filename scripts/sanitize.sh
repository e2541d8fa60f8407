#!/usr/bin/env bash
# The sanitizer stage of the tests. The program, its tests and the fuzz targets
# are built with clang under AddressSanitizer and UndefinedBehaviorSanitizer;
# the test suite runs once, then every fuzz target runs for a few seconds from
# its seed corpus. Fails on a failing test, on any sanitizer report of any
# process (the tests', the program's, the interpreter box's), and on a crash,
# leak or hang a fuzz target finds; the input that did it stays in
# <build-dir>/fuzz/artifacts.
# Usage: scripts/sanitize.sh [build-dir [tests|fuzz]] (both stages by default)
set -euo pipefail
cd "$(dirname "$0")/.."
DIR="${1:-build-san}"
STAGE="${2:-all}"
FUZZ_SECONDS="${FUZZ_SECONDS:-10}"
JOBS="$(nproc)"

CC=clang CXX=clang++ cmake -S . -B "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DTALLYRA_SANITIZE=address,undefined -DTALLYRA_FUZZ=ON >/dev/null
cmake --build "$DIR" -j "$JOBS"
DIR="$(cd "$DIR" && pwd)"

if [ "$STAGE" != fuzz ]; then
# The test suite. Every report goes to a file of its own as well, so that one
# from a process whose output no one reads (a child, a retried test) counts.
reports="$DIR/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export SANE_CONFIG_DIR="$PWD/tests/support/sane"
# Leaks are for the fuzz targets: the toolkit keeps what it allocates until exit.
export ASAN_OPTIONS="detect_leaks=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
log="$DIR/sanitized-tests.log"
status=0
(
  cd "$DIR"
  # Sanitized code runs several times slower: a test that misses its timing
  # once under the load of the others gets a second try; reports still count.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure -j "$JOBS" --timeout 300 --repeat until-pass:2 -E 'ByKeyboard|ByMouse'
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --timeout 300 --repeat until-pass:2 -R 'ByKeyboard|ByMouse' --no-tests=ignore
) > "$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "sanitize: tests failed under the sanitizers; see $log"
  grep -E "\*\*\*Failed|\*\*\*Timeout|Exception" "$log" | head -20
  exit 1
fi
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitize: sanitizer reports in $reports:"
  head -40 "$reports"/*
  exit 1
fi
echo "sanitize: $(grep -E 'tests passed' "$log" | tr '\n' ' ')"
unset ASAN_OPTIONS UBSAN_OPTIONS
fi
[ "$STAGE" = tests ] && exit 0

# The fuzz targets, all at once, each from its seeds for FUZZ_SECONDS.
fuzz="$DIR/fuzz"
corpus="$fuzz/corpus"
rm -rf "$corpus" "$fuzz/artifacts" && mkdir -p "$corpus" "$fuzz/artifacts"
# The readers take files: their scratch files go to memory where there is a
# memory file system, since the program syncs every file it writes.
scratch="$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "$fuzz")/tallyra-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$fuzz/fuzz_seeds" "$corpus" || { echo "sanitize: the seed corpora could not be written"; exit 1; }
cp -r fuzz/seeds/. "$corpus/"
cp resources/Tips.txt "$corpus/tips_file/"
targets=(image_pages tiff_document pdf_structure batch_job_file tips_file settings_file version_file command_line)
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  (
    export TMPDIR="$scratch" ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    rc=0
    "$fuzz/fuzz_$t" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$t-" "$corpus/$t" > "$fuzz/$t.log" 2>&1 || rc=$?
    echo "$rc" > "$fuzz/$t.rc"
  ) &
done
wait
failed=0
for t in "${targets[@]}"; do
  runs=$(grep -oE "stat::number_of_executed_units: *[0-9]+" "$fuzz/$t.log" | grep -oE "[0-9]+$" || echo "?")
  if [ "$(cat "$fuzz/$t.rc")" != "0" ]; then
    echo "sanitize: fuzz_$t found a fault after $runs inputs; see $fuzz/$t.log"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$fuzz/$t.log" | head -10
    failed=1
  else
    echo "sanitize: fuzz_$t: $runs inputs in ${FUZZ_SECONDS} s, nothing found"
  fi
done
exit "$failed"
