#!/usr/bin/env bash
# Runs every test: the Windows build under Wine (one shared wineserver) and the native
# build of the platform-free logic.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"

"$WINESERVER" -p 2>/dev/null || true  # one server for the whole run (or the one already up)
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
# Start Wine's own services now, detached from any output: started by the first test
# they would inherit its output pipe and keep ctest waiting for it to close.
"$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
status=0
ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" || status=1
ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j "$JOBS" || status=1
exit $status
