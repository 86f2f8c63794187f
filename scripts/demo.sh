#!/usr/bin/env bash
# The main job: renders the demo scene headless in the development host and writes its
# pictures: the output frames, the sources' textures and one contact sheet.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SETUP_NATIVE=0 bash "$ROOT/scripts/setup.sh"
start_wine
HOST="$WIN_BUILD/host-root"
OUT="$HOST/demo"  # the scenario writes to demo/ beside the runner
rm -rf "$OUT" && mkdir -p "$OUT"
cd "$HOST"
"$WINE64" ./devhost.exe --trace demo/trace.jsonl "$ROOT/devhost/scenarios/demo.json" "$@"

montage -font Liberation-Sans -pointsize 16 -label '%t' -background '#202020' -fill '#d0d0d0' \
  -geometry 960x560+8+8 -tile 2x "$OUT"/frame_*.png "$OUT/contact_frames.png"
montage -font Liberation-Sans -pointsize 16 -label '%t' -background '#808080' -fill black \
  -geometry '+8+8' -tile 1x "$OUT"/texture_*.png "$OUT/contact_textures.png"
convert "$OUT/contact_frames.png" "$OUT/contact_textures.png" -background '#202020' -gravity center \
  -append "$OUT/contact_sheet.png"

echo "demo: frames (output 1200 x 700, 0.5 s apart; the ticker scrolls, the orange extents box fades out):"
ls -1 "$OUT"/frame_*.png
echo "demo: textures as the source made them (R, G, B, A):"
ls -1 "$OUT"/texture_*.png
echo "demo: contact sheet: $OUT/contact_sheet.png"
echo "demo: trace: $OUT/trace.jsonl"
echo "demo: vertical text shows as columns only on Windows; Wine lays it out in one line."
