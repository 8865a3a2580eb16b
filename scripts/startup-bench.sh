#!/usr/bin/env bash
# Times Quiver's start-up with many docked notes: for each count (default
# 100, 500 and 1000) it writes that many closed notes with the program's own
# writers into a private home, starts Quiver on a virtual two-screen X display
# without a window manager, and waits until every tab window is viewable.
# Prints one line per count: the time from the process start, the resident
# memory then, and how long SIGTERM took to end the program.
#
#   BUILD=build JOBS=4 COUNTS="100 500 1000" scripts/startup-bench.sh
#   COMPOSITOR=1 ... runs picom (xrender) on the display as well.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
COUNTS=${COUNTS:-100 500 1000}

cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors xstartup >/dev/null

status=0
for n in $COUNTS; do
  (
    tmp=$(mktemp -d /tmp/quiver-startup.XXXXXX)
    . scripts/two-screen-display.sh
    use_private_home
    start_two_screen_display startup-bench 121 >/dev/null
    picom_pid=
    if [ -n "${COMPOSITOR:-}" ]; then
      picom --backend xrender >"$tmp/picom.log" 2>&1 &
      picom_pid=$!
      sleep 1
    fi
    "$BUILD/bin/makefixture" --notes "$n" "$XDG_DATA_HOME/Quiver" | tail -1 >/dev/null
    result=$("$BUILD/bin/xstartup" "$n" 60 "$BUILD/bin/Quiver" 2>"$tmp/quiver.log") || rc=$?
    [ -n "$picom_pid" ] && kill "$picom_pid" 2>/dev/null
    read -r _ _ _ seconds _ rss _ quit _ code <<<"$result"
    printf 'startup-bench: %5d notes  all tabs viewable after %6.3f s  RSS %7.1f MiB  SIGTERM ended it in %.3f s (status %s)\n' \
      "$n" "$seconds" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$quit" "$code"
    exit "${rc:-0}"
  ) || status=1
done
exit $status
