#!/usr/bin/env bash
# Records a note unfolding from its tab and folding back as PNG frames:
#   $(BUILD)/fold-frames/fold/{closed,open-NNN,close-NNN,sheet}.png   folding,
#   $(BUILD)/fold-frames/slide/...                                      sliding,
# rendered frame by frame on a clock of their own (tools/foldframes), and
#   $(BUILD)/fold-frames/xvfb/NN-*.png          without a compositor,
#   $(BUILD)/fold-frames/xvfb-picom/NN-*.png    under picom (X Render back end),
#   $(BUILD)/fold-frames/xvfb-openbox/NN-*.png  under openbox (a window manager),
# screenshots of the real program on a virtual two-screen X display (Xvfb):
# a click on a closed tab at the bottom edge opens its note with the fold
# (2 seconds long here), a click on the tab of the open note folds it back,
# and the tab pulled up from its edge unfolds the note under the pointer.
#
#   BUILD=build JOBS=4 scripts/fold-frames.sh
#   QUIVER_COMPOSITOR=none|picom|openbox scripts/fold-frames.sh   (the program's screenshots only)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
OUT=${OUT:-$BUILD/fold-frames}

cmake --build "$BUILD" -j "$JOBS" --target foldframes Quiver makefixture xmonitors xpointer >/dev/null

# The frames of the fold, then the program once without and once with a
# compositor (each pass runs this script again with QUIVER_COMPOSITOR set).
if [ -z "${QUIVER_COMPOSITOR:-}" ]; then
  rm -rf "$OUT"
  mkdir -p "$OUT"
  run() {
    if command -v xvfb-run >/dev/null 2>&1; then
      QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1440x900x24" "$@"
    else
      QT_QPA_PLATFORM=offscreen "$@"
    fi
  }
  run "$BUILD/bin/foldframes" "$OUT/fold"
  run "$BUILD/bin/foldframes" --slide "$OUT/slide"
  echo "frames in $OUT/fold and $OUT/slide"
  command -v Xvfb >/dev/null 2>&1 && command -v import >/dev/null 2>&1 || {
    echo "fold-frames: no Xvfb or ImageMagick import: the screenshots of the program are left out" >&2
    exit 0
  }
  status=0
  QUIVER_COMPOSITOR=none bash "$0" || status=1
  QUIVER_COMPOSITOR=picom bash "$0" || status=1
  QUIVER_COMPOSITOR=openbox bash "$0" || status=1
  exit $status
fi

# ---- the real program under Xvfb
case $QUIVER_COMPOSITOR in
  none) shots=$OUT/xvfb ;;
  picom) shots=$OUT/xvfb-picom ;;
  openbox) shots=$OUT/xvfb-openbox ;;
  *) echo "fold-frames: QUIVER_COMPOSITOR is none, picom or openbox" >&2; exit 2 ;;
esac
echo "=== fold-frames: compositor $QUIVER_COMPOSITOR"
tmp=$(mktemp -d /tmp/quiver-fold-frames.XXXXXX)
. scripts/two-screen-display.sh
use_private_home
start_two_screen_display fold-frames 161
paint_backdrop
start_compositor "$QUIVER_COMPOSITOR" fold-frames
write_fixture_documents >/dev/null
# A slow fold, so that the screenshots catch it on its way.
mkdir -p "$XDG_CONFIG_HOME/Quiver"
cat >"$XDG_CONFIG_HOME/Quiver/Quiver.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>KXFoldAnimationSpeed</key>
	<real>2</real>
	<key>KXFoldingEffect</key>
	<true/>
</dict>
</plist>
PLIST

"$BUILD/bin/Quiver" >"$tmp/quiver.log" 2>&1 &
quiver_pid=$!
sleep 4
kill -0 "$quiver_pid" 2>/dev/null || { echo "fold-frames: Quiver stopped:" >&2; cat "$tmp/quiver.log" >&2; exit 1; }

rm -rf "$shots"
mkdir -p "$shots"
# The note "Groceries" is docked at a quarter of the primary screen's bottom
# edge; its content is 250 x 337 points, so the open tab stands about 337
# points up. The pictures show that part of the screen.
crop=440x620+140+280
n=0
shot() {
  import -window root -crop "$crop" +repage "$shots/$(printf '%02d' "$n")-$1.png"
  n=$((n + 1))
}
shot closed
"$BUILD/bin/xpointer" click 360 888
for _ in $(seq 10); do shot opening; sleep 0.12; done
sleep 1.5
shot open
"$BUILD/bin/xpointer" click 360 553
for _ in $(seq 10); do shot closing; sleep 0.12; done
sleep 1.5
shot closed-again
# Pulled open: the tab dragged up from its edge unfolds the note under the
# pointer; released, it springs fully open.
"$BUILD/bin/xpointer" move 360 888
"$BUILD/bin/xpointer" down
for dy in 20 40 60 90 120 160 200; do
  "$BUILD/bin/xpointer" move 360 $((888 - dy))
  sleep 0.1
  shot "pulled-$dy"
done
"$BUILD/bin/xpointer" up
for _ in $(seq 4); do shot springing-open; sleep 0.15; done
sleep 1.5
shot open-after-pull
"$BUILD/bin/xpointer" move 1200 300
echo "screenshots of the program in $shots"
kill -TERM "$quiver_pid"
for _ in $(seq 50); do kill -0 "$quiver_pid" 2>/dev/null || break; sleep 0.1; done
