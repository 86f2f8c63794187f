#!/usr/bin/env bash
# scripts/wine-run.sh: Wine's three start-up lines under the null display driver are
# left out of standard error, every other line is kept (the loader's errors, other
# lines of the same channels), and the program's exit status and output pass through.
#   bash scripts/wine-run-test.sh
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
failed=0
check() {  # what, got, expected
  if [ "$2" != "$3" ]; then
    printf 'wine-run-test: %s\n  got:      %s\n  expected: %s\n' "$1" "${2//$'\n'/|}" "${3//$'\n'/|}"
    failed=1
  fi
}

startup='0044:err:winediag:nodrv_CreateWindow Application tried to create a window, but no driver could be loaded.
0044:err:winediag:nodrv_CreateWindow L"The explorer process failed to start."
0044:err:systray:initialize_systray Could not create tray window'
kept='0024:err:module:import_dll Library absent_library.dll (which is needed by L"C:\\x.exe") not found
0024:err:module:LdrInitializeThunk Importing dlls for L"C:\\x.exe" failed, status c0000135
0044:err:winediag:nodrv_CreateWindow L"Make sure that your X server is running and that $DISPLAY is set correctly."
0044:err:systray:initialize_systray Could not create tray window, really
program: Could not create tray window'
check "the start-up lines are left out, the others kept in order" \
  "$(printf '%s\n%s\n' "$startup" "$kept" | drop_wine_startup_lines)" "$kept"
check "only start-up lines: nothing" "$(printf '%s\n' "$startup" | drop_wine_startup_lines; echo "status $?")" "status 0"

# Through Wine: the exit status and standard output are the program's.
out=$(bash "$here/wine-run.sh" cmd.exe /c "echo through& exit 3" 2>/dev/null)
check "exit status" "$?" 3
check "standard output" "${out%$'\r'}" through

[ "$failed" = 0 ] && echo "wine-run-test: passed"
exit $failed
