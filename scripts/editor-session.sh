#!/usr/bin/env bash
# Edits a note the way a user does, with real key and mouse events, on the
# virtual two-screen display (scripts/two-screen-display.sh), once bare, once
# under a compositor (picom) and once under a window manager (openbox):
#   click into the note stored open ("Today", right edge of the second
#   screen), type " Hello world", make "world" bold, add a checkbox line,
#   paste a PNG from the clipboard, tick the checkbox, zoom to 50 % and to
#   200 % with Ctrl+wheel; then stop the program with SIGTERM.
# Pictures go to $OUT (default $BUILD/editor-session/); the note file is then
# checked with an independent reader (unrtf): the text, the bold run, the
# ticked box and the picture file must be there.
#
#   BUILD=build scripts/editor-session.sh
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
OUT=${OUT:-$BUILD/editor-session}
mkdir -p "$OUT"
cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors >/dev/null

run_once() {  # $1: bare | picom | openbox
  local mode=$1 failed=0
  tmp=$(mktemp -d /tmp/quiver-editor.XXXXXX)
  . scripts/two-screen-display.sh
  use_private_home
  start_two_screen_display editor-session 171 >/dev/null
  write_fixture_documents >/dev/null
  if [ "$mode" != bare ]; then start_compositor "$mode" "editor-session ($mode)"; fi
  convert -size 600x300 gradient:orange-purple -fill white -draw 'circle 300,150 300,60' "$tmp/picture.png"

  "$BUILD/bin/Quiver" >"$tmp/quiver.log" 2>&1 &
  quiver_pid=$!
  sleep 4
  # The note stored open lies at x 2463..2726, y 388..737 of the display.
  xdotool mousemove 2500 600 click 1
  sleep 0.3
  xdotool key ctrl+End
  xdotool type --delay 40 " Hello world"
  xdotool key ctrl+shift+Left ctrl+b End Return ctrl+shift+i
  xdotool type --delay 40 " buy milk"
  xdotool key Return
  xclip -selection clipboard -t image/png -i "$tmp/picture.png" &
  sleep 0.5
  xdotool key ctrl+v
  sleep 0.5
  # The checkbox starts the seventh line of the note.
  xdotool mousemove 2473 490 click 1
  sleep 0.8
  import -window root -crop 300x400+2450+380 "$OUT/$mode-edited.png"
  xdotool mousemove 2600 560
  for _ in 1 2 3 4 5; do xdotool keydown ctrl click 5 keyup ctrl; sleep 0.1; done
  sleep 1
  import -window root -crop 300x400+2450+380 "$OUT/$mode-zoom-50.png"
  for _ in $(seq 15); do xdotool keydown ctrl click 4 keyup ctrl; sleep 0.1; done
  sleep 1
  import -window root -crop 300x400+2450+380 "$OUT/$mode-zoom-200.png"

  # At rest the program uses no processor time.
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
  sleep 2
  after=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
  if [ $((after - before)) -gt 10 ]; then echo "editor-session ($mode): busy at rest: $((after - before)) ticks in 2 s"; failed=1; fi

  kill -TERM "$quiver_pid"
  for _ in $(seq 50); do kill -0 "$quiver_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$quiver_pid" 2>/dev/null; then echo "editor-session ($mode): no stop on SIGTERM"; failed=1; fi
  wait "$quiver_pid" 2>/dev/null || true
  quiver_pid=

  local note="$XDG_DATA_HOME/Quiver/Today.rtfd"
  if [ ! -f "$note/TXT.rtf" ]; then
    echo "editor-session ($mode): the note was not saved as a package with its picture"; failed=1
  else
    local text
    text=$(unrtf --text "$note/TXT.rtf" 2>/dev/null || true)
    grep -q 'Hello world' <<<"$text" || { echo "editor-session ($mode): typed text missing"; failed=1; }
    grep -q 'buy milk' <<<"$text" || { echo "editor-session ($mode): checkbox line missing"; failed=1; }
    grep -q '\\b world' "$note/TXT.rtf" || { echo "editor-session ($mode): bold run missing"; failed=1; }
    grep -q '\\u9989 ' "$note/TXT.rtf" || { echo "editor-session ($mode): ticked box missing"; failed=1; }
    ls "$note"/*.tiff >/dev/null 2>&1 || { echo "editor-session ($mode): picture file missing"; failed=1; }
  fi
  cleanup_two_screen_display
  trap - EXIT
  return $failed
}

status=0
run_once bare || status=1
run_once picom || status=1
run_once openbox || status=1
[ $status -eq 0 ] && echo "editor-session: pictures in $OUT; the note file holds every change"
exit $status
