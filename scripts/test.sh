#!/usr/bin/env bash
# Runs every test: the Windows build under Wine (one shared wineserver) and the native
# build of the platform-free logic.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"

"$WINESERVER" -p 2>/dev/null || true  # one server for the whole run (or the one already up)
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
status=0
ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$JOBS" || status=1
ctest --test-dir "$NATIVE_BUILD" --output-on-failure -j "$JOBS" || status=1
exit $status
