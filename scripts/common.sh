# Shared settings of the project's scripts: where the build trees and the Wine prefix live.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WIN_BUILD=${WIN_BUILD:-$ROOT/build/windows}
NATIVE_BUILD=${NATIVE_BUILD:-$ROOT/build/native}
export WINEPREFIX=${VANDREL_WINEPREFIX:-$WIN_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
JOBS=$(nproc)
