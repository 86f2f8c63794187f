# Shared settings of the project's scripts: where the build trees and the Wine prefix live.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_BUILD=${WIN_BUILD:-$ROOT/build/windows}
NATIVE_BUILD=${NATIVE_BUILD:-$ROOT/build/native}
export WINEPREFIX=${VANDREL_WINEPREFIX:-$WIN_BUILD/wineprefix}
# Wine's error channel stays on (only its "fixme" notes are off): a program that cannot
# start, for example because a library it imports is missing, says which one.
export WINEDEBUG=${WINEDEBUG:-fixme-all}
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
JOBS=$(nproc)

# One persistent wineserver for a whole run, with Wine's own background processes
# started up front: started by a test, they would inherit its output and keep the
# test runner waiting. Everything is stopped when the script exits.
start_wine() {
  "$WINESERVER" -p 2>/dev/null || true
  "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
}
