# Steps of scripts/folder-drag-screenshot.sh, sourced by folder-screenshot.sh.
# Grid cells of the opened folder (screen points): row y 25, 88, 152, 216;
# columns x 271, 359, 447, 535.
drag_check() {  # drag_check WHAT PATH: the file must exist
  if [ -e "$2" ]; then echo "folder-drag: $1: ok"; else echo "folder-drag: $1: FAILED, no $2"; fi
}
slow_drag() {  # slow_drag X1 Y1 X2 Y2: press, travel in steps, stay pressed
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.2
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 8)) $(($2 + ($4 - $2) * i / 8))
    sleep 0.05
  done
}

# 0. The pointer resting on a cut-short name shows it whole.
xdotool mousemove 447 80
sleep 0.3
xdotool mousemove 447 88
sleep 1
import -window root "${OUT%.png}-tooltip.png"

# 1. "Notes 3.txt" onto the folder "Music": moved into it.
slow_drag 447 152 271 88
sleep 0.4
import -window root "${OUT%.png}-over-folder.png"
xdotool mouseup 1
sleep 1
drag_check "moved into Music" "$docked/Music/Notes 3.txt"
[ ! -e "$docked/Notes 3.txt" ] || echo "folder-drag: FAILED, Notes 3.txt is still in the folder"
sleep 3.5  # the folder watch shows the change
import -window root "${OUT%.png}-after-move.png"

# 2. "Notes 4.txt" (moved up into the third column) resting on "Drafts"
# springs it open; dropped inside, the sub-folder stays shown.
slow_drag 447 152 535 25
sleep 2
xdotool mousemove 520 120
sleep 0.3
xdotool mousemove 500 150
sleep 0.5
import -window root "${OUT%.png}-sprung.png"
xdotool mouseup 1
sleep 1
drag_check "dropped into the sprung-open Drafts" "$docked/Drafts/Notes 4.txt"
xdotool mousemove 252 18 click 1  # back to the docked folder
sleep 1
xdotool mousemove 1400 860
sleep 3.5

# 3. A file of another program dropped onto the grid with Ctrl: copied in.
outside="$tmp/Outside Note.txt"
printf 'from outside\n' >"$outside"
"$BUILD/bin/dragsource" "$outside" >"$tmp/dragsource.log" 2>&1 &
source_pid=$!
sleep 1.5
sleep 1
slow_drag 100 50 359 216
xdotool keydown ctrl
xdotool mousemove 360 217
sleep 0.4
import -window root "${OUT%.png}-drop-in.png"
xdotool mouseup 1
xdotool keyup ctrl
sleep 1
drag_check "copied in from another program" "$docked/Outside Note.txt"
drag_check "the original stays after a copy" "$outside"
if cmp -s "$outside" "$docked/Outside Note.txt"; then echo "folder-drag: the copy holds the same bytes"
else echo "folder-drag: FAILED, the copy differs"; fi
cat "$tmp/dragsource.log"
kill -TERM "$source_pid" 2>/dev/null || true
wait "$source_pid" 2>/dev/null || true
xdotool mousemove 1400 860
sleep 3.5
import -window root "${OUT%.png}-after-drop.png"
# 4. Keys: the popup takes the keyboard (there is no window manager to give
# it), Down highlights, Space previews, Right moves the preview along.
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove 500 330
sleep 0.3
eval "$(xdotool getmouselocation --shell)"
xdotool windowfocus "$WINDOW" 2>/dev/null || true
sleep 0.3
xdotool key Down Down Down space
sleep 1
xdotool key Right
sleep 1
import -window root "${OUT%.png}-preview.png"
xdotool key space
sleep 0.5
xdotool mousemove 1400 860
echo "folder-drag: pictures ${OUT%.png}-*.png"
