#!/usr/bin/env bash
# Uses a tab's menu the way a user does, with real key and mouse events, on
# the virtual two-screen display (scripts/two-screen-display.sh), bare, under
# a compositor (picom) and under a window manager (openbox):
#   right-click the text tab "Ideas", choose "Rename…", type a new name;
#   right-click it again and pick the yellow colour dot; open the rename panel
#   and close it with Escape; right-click "Groceries" and choose "Move to
#   Trash"; then stop the program with SIGTERM.
# Pictures go to $OUT (default $BUILD/tab-menu-session/); the files are then
# checked: the renamed note holds its text and the yellow colour (the fill
# colour of its background shape), the trashed
# one is in the trash with its .trashinfo, and no tab of it came back.
#
#   BUILD=build scripts/tab-menu-session.sh
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
OUT=${OUT:-$BUILD/tab-menu-session}
mkdir -p "$OUT"
cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors >/dev/null

run_once() {  # $1: bare | picom | openbox
  local mode=$1 failed=0
  tmp=$(mktemp -d /tmp/quiver-tab-menu.XXXXXX)
  . scripts/two-screen-display.sh
  use_private_home
  start_two_screen_display tab-menu-session "${FIRST_DISPLAY:-390}" >/dev/null
  paint_backdrop
  write_fixture_documents >/dev/null
  if [ "$mode" = openbox ]; then
    openbox >"$tmp/openbox.log" 2>&1 &
    compositor_pid=$!
    sleep 1
  else
    start_compositor "${mode/bare/none}" tab-menu-session
  fi
  "$BUILD/bin/Quiver" >"$tmp/quiver.log" 2>&1 &
  quiver_pid=$!
  sleep 4
  local docs="$XDG_DATA_HOME/Quiver"

  # "Ideas" is a text tab on the primary screen's right edge.
  xdotool mousemove 1428 628 click 3
  sleep 0.8
  import -window root -crop 500x400+1100+500 "$OUT/$mode-menu.png"
  xdotool key Down Down Down Return
  sleep 0.8
  import -window root -crop 600x300+1000+480 "$OUT/$mode-rename.png"
  xdotool key ctrl+a
  xdotool type --delay 30 "Garden plans"
  xdotool key Return
  sleep 0.8
  [ -f "$docs/Garden plans.rtf" ] && [ ! -e "$docs/Ideas.rtf" ] || { echo "tab-menu-session ($mode): not renamed"; failed=1; }

  # The colour row: the yellow dot (the menu opens left of and above the
  # pointer here, its theme items below the row).
  xdotool mousemove 1428 628 click 3
  sleep 0.8
  xdotool mousemove 1305 510 click 1
  sleep 0.8
  import -window root -crop 600x400+1000+450 "$OUT/$mode-yellow.png"

  # The rename panel closes on Escape and leaves the file alone.
  xdotool mousemove 1428 628 click 3
  sleep 0.8
  xdotool key Down Down Down Return
  sleep 0.8
  xdotool type --delay 30 "not this"
  xdotool key Escape
  sleep 0.5
  [ -f "$docs/Garden plans.rtf" ] || { echo "tab-menu-session ($mode): Escape renamed the note"; failed=1; }

  # "Groceries" on the bottom edge: Move to Trash is the first item.
  xdotool mousemove 360 888 click 3
  sleep 0.8
  import -window root -crop 500x400+200+500 "$OUT/$mode-trash-menu.png"
  xdotool key Down Return
  sleep 4
  import -window root "$OUT/$mode-after.png"
  [ ! -e "$docs/Groceries.rtf" ] || { echo "tab-menu-session ($mode): Groceries is still there"; failed=1; }
  [ -f "$XDG_DATA_HOME/Trash/files/Groceries.rtf" ] && [ -f "$XDG_DATA_HOME/Trash/info/Groceries.rtf.trashinfo" ] ||
    { echo "tab-menu-session ($mode): Groceries is not in the trash"; failed=1; }

  # At rest the program uses no processor time.
  local before after
  before=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
  sleep 2
  after=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
  [ $((after - before)) -le 10 ] || { echo "tab-menu-session ($mode): busy at rest"; failed=1; }
  stop_quiver "tab-menu-session ($mode)"
  [ "$status" = 0 ] || failed=1

  grep -q "A garden bench from the old door." "$docs/Garden plans.rtf" ||
    { echo "tab-menu-session ($mode): the renamed note lost its text"; failed=1; }
  grep -q 'fillColor}{\\sv 9171966}' "$docs/Garden plans.rtf" ||
    { echo "tab-menu-session ($mode): the yellow colour was not saved"; failed=1; }
  cleanup_two_screen_display
  trap - EXIT
  return $failed
}

status=0
for mode in bare picom openbox; do
  if run_once "$mode"; then echo "tab-menu-session ($mode): ok"; else status=1; fi
done
exit $status
