#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's prefix (never the user's own).
# Its exit status and standard output are the program's; on standard error Wine's
# harmless start-up lines under the null display driver are left out.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$WINE64" "$@" 2> >(drop_wine_startup_lines >&2)
status=$?
wait $! 2>/dev/null  # the filter, so its last lines are out before this script ends
exit $status
