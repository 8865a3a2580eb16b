#!/usr/bin/env bash
# Starts Quiver on a virtual X display of two screens side by side (1440 x 900
# primary, 1280 x 1024 to its right) with a generated documents folder (a note
# on every edge of both screens, one of them stored open, and a docked
# folder), waits until the tabs are up, saves a picture of the whole display
# and stops the program with SIGTERM.
#
#   BUILD=build JOBS=4 OUT=build/screenshot.png scripts/screenshot.sh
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

cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors

tmp=$(mktemp -d /tmp/quiver-screenshot.XXXXXX)
xvfb_pid=
quiver_pid=
cleanup() {
  if [ -n "$quiver_pid" ] && kill -0 "$quiver_pid" 2>/dev/null; then kill -KILL "$quiver_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

export HOME=$tmp/home
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QUIVER_RESOURCES WAYLAND_DISPLAY SESSION_MANAGER

# A free display number.
display=
for n in $(seq 91 160); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "screenshot: no free X display number" >&2; exit 1; }
export DISPLAY=:$display QT_QPA_PLATFORM=xcb

# -noreset: the monitors live in the server, which must not reset when the
# last client of the moment disconnects.
Xvfb "$DISPLAY" -screen 0 2720x1024x24 -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  xdpyinfo >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

"$BUILD/bin/xmonitors" 1440x900+0+0 1280x1024+1440+0

# A backdrop that tells the two screens apart and shows what the windows
# leave transparent (the X root is black otherwise).
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
backdrop=(convert -size 2720x1024 'xc:#202020' -fill '#5d7f9e' -draw 'rectangle 0,0 1439,899'
          -fill '#6f8f6a' -draw 'rectangle 1440,0 2719,1023')
[ -f "$font" ] && backdrop+=(-font "$font" -fill '#ffffffa0' -pointsize 22
                             -annotate +560+450 'screen 0 (primary) 1440 x 900' -annotate +1900+520 'screen 1  1280 x 1024')
if "${backdrop[@]}" "$tmp/backdrop.png"; then
  display -window root "$tmp/backdrop.png" || true  # answers 1 even when the backdrop is set
fi

# The documents, written with the program's own writers on these screens.
mkdir -p "$HOME/Projects/Drafts"
"$BUILD/bin/makefixture" "$XDG_DATA_HOME/Quiver" "$XDG_DATA_HOME/Quiver Folders" "$HOME/Projects"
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

kill -TERM "$quiver_pid"
status=0
for _ in $(seq 100); do kill -0 "$quiver_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$quiver_pid" 2>/dev/null; then
  echo "screenshot: Quiver did not stop on SIGTERM" >&2
  status=1
else
  wait "$quiver_pid" || { echo "screenshot: Quiver exited with status $?" >&2; status=1; }
fi
quiver_pid=
echo "--- Quiver's log"
cat "$tmp/quiver.log"
if ! (cd "$XDG_DATA_HOME/Quiver" && md5sum --quiet -c "$tmp/notes.md5"); then
  echo "screenshot: note files changed while only looked at (see above)"
fi
exit $status
