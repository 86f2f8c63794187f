#!/usr/bin/env bash
# Runs every test: the Windows build under Wine (one shared wineserver) and the native
# build of the platform-free logic.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"

"$WINESERVER" -p 2>/dev/null || true  # one server for the whole run (or the one already up)
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# Start the prefix's services now, with no output to inherit: otherwise they come up
# with the first test and keep that test's stderr pipe open, and ctest waits forever.
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
status=0
ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" || status=1
ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j "$JOBS" || status=1

# The timed text fuzzer, for a bounded time; new inputs go to the build tree only.
FUZZ_BUILD=${FUZZ_BUILD:-$ROOT/build/fuzz}
( cd "$ROOT" && { [ -f "$FUZZ_BUILD/CMakeCache.txt" ] || cmake --preset fuzz >/dev/null; } &&
  cmake --build "$FUZZ_BUILD" -j "$JOBS" --target timed_text_fuzz ) || status=1
mkdir -p "$FUZZ_BUILD/timed_text_corpus"
"$FUZZ_BUILD/vandrel/status/timed_text_fuzz" -max_total_time=30 -print_final_stats=1 \
  "$FUZZ_BUILD/timed_text_corpus" "$ROOT/vandrel/status/fuzz_corpus" || status=1
exit $status
