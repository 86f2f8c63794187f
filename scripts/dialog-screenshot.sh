#!/usr/bin/env bash
# Takes a picture of the settings dialog as a person sees it: Wine's X11 driver under
# Xvfb, in a Wine prefix of its own (the test prefix stays headless), the dialog opened
# by `devhost --configure` in a Wine virtual desktop (which draws the title bar), the
# screen captured with ImageMagick and cropped to the dialog. Writes
# docs/settings-dialog.png (or the path given).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
out=${1:-$ROOT/docs/settings-dialog.png}

SETUP_NATIVE=0 bash "$ROOT/scripts/setup.sh"
if ! command -v Xvfb >/dev/null || ! command -v import >/dev/null; then
  SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends xvfb imagemagick >/dev/null
fi

export WINEPREFIX=$WIN_BUILD/wineprefix-x11
VANDREL_WINE_DISPLAY=1 WINEPREFIX=$WINEPREFIX VANDREL_WINEPREFIX=$WINEPREFIX bash "$ROOT/scripts/wine-prefix.sh"

display=:${VANDREL_SHOT_DISPLAY:-87}
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true  # ends the Wine processes of this prefix only
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

shot=$(mktemp --suffix=.png)
cd "$WIN_BUILD/host-root"
"$WINE64" explorer /desktop=Vandrel,1024x768 devhost.exe --configure title \
  "$ROOT/devhost/scenarios/dialog.json" >/dev/null 2>&1 &
sleep "${VANDREL_SHOT_WAIT:-8}"
import -window root "$shot"
# The desktop is one plain colour around the dialog: trim it away.
convert "$shot" -trim +repage "$out"
rm -f "$shot"
echo "dialog-screenshot: wrote $out ($(identify -format '%wx%h' "$out"))"
