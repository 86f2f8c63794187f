#!/usr/bin/env bash
# Runs every test: the Windows build under Wine (one shared wineserver) and the native
# build of the platform-free logic.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"

start_wine
status=0
log=$(mktemp)
run_ctest() {
  ctest --test-dir "$@" --output-on-failure --timeout 900 -j "$JOBS" 2>&1 | tee -a "$log"
  return "${PIPESTATUS[0]}"
}
# Under Wine a test program is run a second time when it fails; its first failure is
# still printed above, and named again at the end. A crash shows its exception code.
run_ctest "$WIN_BUILD" --repeat until-pass:2 || status=1
run_ctest "$NATIVE_BUILD" || status=1

# The timed text fuzzer, for a bounded time; new inputs go to the build tree only.
FUZZ_BUILD=${FUZZ_BUILD:-$ROOT/build/fuzz}
( cd "$ROOT" && { [ -f "$FUZZ_BUILD/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null; } &&
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target timed_text_fuzz ) || status=1
# Its whole output goes to a log beside it; its final statistics are shown, and on a
# failure the end of the log as well.
mkdir -p "$FUZZ_BUILD/timed_text_corpus"
fuzz_log=$FUZZ_BUILD/timed_text_fuzz.log
if "$FUZZ_BUILD/vandrel/lyrics/timed_text_fuzz" -max_total_time=30 -print_final_stats=1 \
     "$FUZZ_BUILD/timed_text_corpus" "$ROOT/vandrel/lyrics/fuzz_corpus" >"$fuzz_log" 2>&1; then
  echo "fuzz: timed text, 30 s (whole output: $fuzz_log)"
  grep '^stat::' "$fuzz_log" | sed 's/^/  /'
else
  status=1
  echo "fuzz: timed text FAILED (whole output: $fuzz_log); its end:"
  tail -n 40 "$fuzz_log" | sed 's/^/  /'
fi

# The house style: every C++ file as .clang-format lays it out (clang-format -i FILE
# mends one).
unformatted=$(cd "$ROOT" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 |
              sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*clang-format-violations.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "format: not in the house style (run clang-format -i on them):"; echo "$unformatted" | sed 's/^/  /'
  status=1
fi

# One closing line for both trees: "N passed, N failed".
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
retried=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "$log" | sort -u | tr '\n' ' ')
rm -f "$log"
[ -z "$retried" ] || echo "failed on a first run (see above): $retried"
echo "tests: $((total - failed)) passed, $failed failed"
exit $status
