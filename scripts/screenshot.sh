#!/usr/bin/env bash
# Starts Quiver on a virtual X display of two screens side by side (1440 x 900
# primary, 1280 x 1024 to its right) with a generated documents folder (a note
# on every edge of both screens, one of them stored open, and a docked
# folder), waits until the tabs are up, saves a picture of the whole display
# and stops the program with SIGTERM. It does so three times: on a bare
# display ($OUT, build/screenshot.png), under the picom compositor with its X
# Render back end ($OUT with "-picom" before the extension,
# build/screenshot-picom.png) and under the openbox window manager ("-openbox"),
# as desktops without and with a compositor or a window manager show the windows.
#
#   BUILD=build JOBS=4 OUT=build/screenshot.png scripts/screenshot.sh
#   QUIVER_COMPOSITOR=none|picom|openbox scripts/screenshot.sh    (one pass only)
#
# The X server is one 2720 x 1024 frame buffer divided into two RandR
# monitors (tools/makefixture/xmonitors): Qt's xcb platform takes each
# monitor as a screen. (Xvfb's +xinerama with two -screen options puts both
# heads at 0,0 and Qt reports one screen.) The strip below the primary screen
# (y 900 to 1024 of the left 1440 pixels) belongs to no screen and stays black.
# Everything runs in a private HOME/XDG tree that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
OUT=${OUT:-$BUILD/screenshot.png}

if [ -z "${QUIVER_COMPOSITOR:-}" ]; then
  status=0
  QUIVER_COMPOSITOR=none bash "$0" || status=1
  QUIVER_COMPOSITOR=picom bash "$0" || status=1
  QUIVER_COMPOSITOR=openbox bash "$0" || status=1
  exit $status
fi
case $QUIVER_COMPOSITOR in
  none) ;;
  picom) OUT=${OUT%.png}-picom.png ;;
  openbox) OUT=${OUT%.png}-openbox.png ;;
  *) echo "screenshot: QUIVER_COMPOSITOR is none, picom or openbox" >&2; exit 2 ;;
esac
echo "=== screenshot: compositor $QUIVER_COMPOSITOR"
cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors >/dev/null

tmp=$(mktemp -d /tmp/quiver-screenshot.XXXXXX)
. scripts/two-screen-display.sh
use_private_home
start_two_screen_display screenshot 91
paint_backdrop labels
start_compositor "$QUIVER_COMPOSITOR" screenshot

write_fixture_documents
items=$(find "$XDG_DATA_HOME/Quiver" "$XDG_DATA_HOME/Quiver Folders" -maxdepth 1 \( -name '*.rtf' -o -name '*.rtfd' -o -name '*.kxqvr' \) | wc -l)
open_items=$(grep -l '"detached":true' "$XDG_DATA_HOME/Quiver"/*.rtf | wc -l)
expected=$((items + open_items))
(cd "$XDG_DATA_HOME/Quiver" && md5sum -- *.rtf) >"$tmp/notes.md5"

"$BUILD/bin/Quiver" >"$tmp/quiver.log" 2>&1 &
quiver_pid=$!

# Viewable top-level windows of the display.
viewable() {
  local count=0 id
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}

# Up: every tab and the open note's content window are viewable, and the
# count has held for half a second.
seen=0 stable=0
for _ in $(seq 200); do
  kill -0 "$quiver_pid" 2>/dev/null || { echo "screenshot: Quiver stopped:" >&2; cat "$tmp/quiver.log" >&2; exit 1; }
  now=$(viewable)
  if [ "$now" -ge "$expected" ] && [ "$now" -eq "$seen" ]; then
    stable=$((stable + 1))
    [ "$stable" -ge 5 ] && break
  else
    stable=0
  fi
  seen=$now
  sleep 0.1
done
echo "screenshot: $seen viewable windows for $items items ($open_items stored open)"
[ "$seen" -ge "$expected" ] || echo "screenshot: WARNING: expected at least $expected windows" >&2

mkdir -p "$(dirname "$OUT")"
import -window root "$OUT"
echo "screenshot: $OUT"

stop_quiver screenshot
echo "--- Quiver's log"
cat "$tmp/quiver.log"
if ! (cd "$XDG_DATA_HOME/Quiver" && md5sum --quiet -c "$tmp/notes.md5"); then
  echo "screenshot: note files changed while only looked at (see above)"
fi
exit $status
