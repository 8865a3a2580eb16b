#!/usr/bin/env bash
# Starts Quiver on the two-screen virtual display with a docked folder of 30
# files (pictures, text, sub-folders, labelled files), clicks the folder's tab
# open, saves a picture of the display and stops the program with SIGTERM;
# on a bare display ($OUT), or under picom ($OUT with "-picom" before the
# extension).
#
#   BUILD=build OUT=build/folder-screenshot.png scripts/folder-screenshot.sh
#   QUIVER_COMPOSITOR=picom scripts/folder-screenshot.sh
#   DRIVE=1 ...    also: a file appears, a sub-folder opens, back goes up,
#                  the folder is renamed
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
OUT=${OUT:-$BUILD/folder-screenshot.png}

QUIVER_COMPOSITOR=${QUIVER_COMPOSITOR:-none}
if [ "$QUIVER_COMPOSITOR" = picom ]; then OUT=${OUT%.png}-picom.png; fi
echo "=== folder-screenshot: compositor $QUIVER_COMPOSITOR"
cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors ${EXTRA_TARGETS:-} >/dev/null

tmp=$(mktemp -d /tmp/quiver-folder-screenshot.XXXXXX)
. scripts/two-screen-display.sh
use_private_home
start_two_screen_display folder-screenshot 93
paint_backdrop labels
start_compositor "$QUIVER_COMPOSITOR" folder-screenshot
write_fixture_documents

# The docked folder: 30 entries.
docked="$HOME/Projects"
# Pictures of one colour each with a darker band, written as PNG by hand.
python3 - "$docked" <<'PY'
import struct, sys, zlib
colours = [(230, 60, 50), (240, 150, 40), (240, 210, 60), (80, 180, 90), (40, 170, 170), (60, 110, 220), (150, 80, 200), (130, 130, 130)]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
for i, (r, g, b) in enumerate(colours, 1):
    w, h = 160, 120
    rows = b"".join(b"\0" + bytes((r // 2, g // 2, b // 2) if 80 <= y < 100 else (r, g, b)) * w for y in range(h))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open(f"{sys.argv[1]}/Photo {i}.png", "wb").write(png)
PY
for i in $(seq 1 12); do printf 'Line %s\n' "$i" >"$docked/Notes $i.txt"; done
for name in Budget.csv Report.pdf Song.mp3 Clip.mp4 Archive.zip Script.sh; do printf 'x' >"$docked/$name"; done
mkdir -p "$docked/Old Drafts" "$docked/Receipts" "$docked/Music"
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.quiver.label", b"6"); os.setxattr(sys.argv[2], "user.quiver.label", b"4")' \
  "$docked/Notes 1.txt" "$docked/Photo 2.png" || echo "folder-screenshot: no extended attributes here" >&2
echo "folder-screenshot: $(ls "$docked" | wc -l) entries in the docked folder"

"$BUILD/bin/Quiver" >"$tmp/quiver.log" 2>&1 &
quiver_pid=$!
sleep 3

# The folder's tab sits on the top edge of the primary screen at 30 %.
xdotool mousemove 452 8 click 1
sleep 2
xdotool mousemove 1400 860  # the pointer at rest, away from the popup
sleep 1.5

mkdir -p "$(dirname "$OUT")"
import -window root "$OUT"
echo "folder-screenshot: $OUT"

# With DRIVE=1: a file appears in the folder (shown about 3 s later), the
# sub-folder "Drafts" (second row, first cell) opens, back goes up, and the
# docked folder is renamed.
if [ "${DRIVE:-}" = 1 ]; then
  printf 'new' >"$docked/Appeared.txt"
  sleep 4
  import -window root "${OUT%.png}-live.png"
  xdotool mousemove 271 92 click --repeat 2 --delay 80 1
  sleep 1
  xdotool mousemove 1400 860
  sleep 0.5
  import -window root "${OUT%.png}-sub.png"
  xdotool mousemove 252 18 click 1
  sleep 1
  import -window root "${OUT%.png}-back.png"
  # The docked folder gets a new name: the tab follows it.
  mv "$docked" "$docked Renamed"
  sleep 4
  import -window root "${OUT%.png}-moved.png"
  echo "folder-screenshot: ${OUT%.png}-live.png, -sub.png, -back.png, -moved.png"
fi
# DRIVE_SCRIPT=file: more steps, run here with $docked, $OUT, $BUILD and $tmp set.
if [ -n "${DRIVE_SCRIPT:-}" ]; then
  . "$DRIVE_SCRIPT"
fi
# Idle with the pointer at rest: CPU time over two seconds.
before=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
sleep 2
after=$(awk '{print $14 + $15}' "/proc/$quiver_pid/stat")
echo "folder-screenshot: $((after - before)) clock ticks of CPU in 2 s at rest"

stop_quiver folder-screenshot
echo "--- Quiver's log"
cat "$tmp/quiver.log"
exit $status
