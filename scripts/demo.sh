#!/usr/bin/env bash
# The main job, headless: the development host loads both plug-ins as the host does,
# Ostrim brings in the stand-in player, which plays its song and pushes the title and
# the lyrics to Vandrel's sources while frames render at 30 a second. Then a second
# scene shows the text styles. Pictures go to build/windows/host-root/demo/.
#   bash scripts/demo.sh [--show]   (--show: with a display, watch the live scene in a window)
set -euo pipefail
# Wine stays quiet here except for libraries that cannot be loaded: under the null
# graphics driver its desktop process reports now and then that it has no tray window.
export WINEDEBUG=${WINEDEBUG:--all,err+module}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SETUP_NATIVE=0 bash "$ROOT/scripts/setup.sh"
start_wine
HOST="$WIN_BUILD/host-root"
OUT="$HOST/demo"  # the scenarios write to demo/ and live/ beside the runner
rm -rf "$OUT" "$HOST/live" && mkdir -p "$OUT" "$HOST/live"
cd "$HOST"

# The song plays on the stand-in player's fixed clock, paced by the scenario: before
# frame N it lets the player report 200 x N ms and waits for that report, so every run
# shows the same line in the same frame, however loaded the machine is.
echo "demo: playing the song for 20 seconds (title, lyrics and ticker, 30 frames a second)..."
mkdir -p live/clock
QUILLON_CLOCK=fixed QUILLON_PACE=live/clock \
  "$WINE64" ./devhost.exe --trace live/trace.jsonl "$ROOT/devhost/scenarios/live.json" "$@"
rm -rf live/clock
# One frame in the middle of each lyric line (the lines change at 0.5, 2.5, ... s), where
# the karaoke edge is part-way through the Chinese lines, and frame 23, in the middle of
# the fade from one line to the next.
montage -font Liberation-Sans -pointsize 14 -label '%t' -background '#202020' -fill '#d0d0d0' \
  -geometry 480x270+6+6 -tile 4x $( (ls live/frame_*.png | awk 'NR % 10 == 8'; echo live/frame_023.png) | sort) \
  "$OUT/live_contact_sheet.png"
# The README's picture docs/live-demo.png is this one.
convert "$OUT/live_contact_sheet.png" -resize 1250x "$OUT/live-demo.png"
convert -delay 20 -loop 0 live/frame_*.png -resize 640x360 -layers Optimize "$OUT/live.gif"
mv live "$OUT/live"

echo "demo: rendering the styles scene..."
"$WINE64" ./devhost.exe --trace demo/trace.jsonl "$ROOT/devhost/scenarios/demo.json"
montage -font Liberation-Sans -pointsize 16 -label '%t' -background '#202020' -fill '#d0d0d0' \
  -geometry 960x560+8+8 -tile 2x "$OUT"/frame_*.png "$OUT/contact_frames.png"
# Each texture with its name right under it (montage's labels go by the tallest
# picture of a row and drift off pictures of other heights).
labelled=()
for texture in "$OUT"/texture_*.png; do
  name=$(basename "$texture" .png)
  convert "$texture" -background '#808080' -fill black -font Liberation-Sans -pointsize 16 \
    label:"$name" -gravity west -append -bordercolor '#808080' -border 8 "$OUT/labelled_$name.png"
  labelled+=("$OUT/labelled_$name.png")
done
convert "${labelled[@]}" -background '#808080' -gravity west -append "$OUT/contact_textures.png"
rm -f "${labelled[@]}"
convert "$OUT/contact_frames.png" "$OUT/contact_textures.png" -background '#202020' -gravity center \
  -append "$OUT/contact_sheet.png"

echo "demo: the song, live (100 frames, 0.2 s of the song apart): $OUT/live/frame_*.png"
echo "demo: the song as an animation: $OUT/live.gif"
echo "demo: the song, contact sheet (a frame from each line): $OUT/live_contact_sheet.png"
echo "demo: the song, the README's picture (docs/live-demo.png): $OUT/live-demo.png"
echo "demo: the styles, frames (0.5 s apart; the ticker scrolls, the orange extents box fades out): $OUT/frame_*.png"
echo "demo: the styles, textures as the source made them (R, G, B, A): $OUT/texture_*.png"
echo "demo: the styles, contact sheet: $OUT/contact_sheet.png"
echo "demo: traces: $OUT/live/trace.jsonl, $OUT/trace.jsonl"
echo "demo: vertical text shows as columns only on Windows; Wine lays it out in one line."
