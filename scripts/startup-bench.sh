#!/usr/bin/env bash
# Times Quiver's start-up with many docked notes: for each count (default
# 100, 500 and 1000) it writes that many closed notes with the program's own
# writers into a private home, starts Quiver on a virtual two-screen X display
# and waits until every tab window is viewable: bare, under the picom
# compositor (xrender) and under the openbox window manager. Prints one line
# per count and desktop: the time from the process start, the resident memory
# then, the X requests Quiver sent until then per tab (all of them divided by
# the count, and by kind: create, property, shape, map, configure, paint,
# other), and how long SIGTERM took to end the program. Beside each, on the
# same display, the reference: as many tab-sized windows alone, shown in one
# go by Qt the way the program makes its tab windows, and made directly with
# xcb (no reply awaited, the picture painted by the server) -- what the
# windows themselves cost on this display, whatever the program does.
#
#   BUILD=build JOBS=4 COUNTS="100 500 1000" DESKTOPS="bare picom openbox" scripts/startup-bench.sh
#   FIRST_DISPLAY=121: the first X display number to try.
#   QUIVER=path/to/Quiver QUIVER_LIBS=its/lib/folder: time another build.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
JOBS=${JOBS:-4}
COUNTS=${COUNTS:-100 500 1000}
DESKTOPS=${DESKTOPS:-bare picom openbox}
FIRST_DISPLAY=${FIRST_DISPLAY:-121}

cmake --build "$BUILD" -j "$JOBS" --target Quiver makefixture xmonitors xstartup xrequestcount xwindowsref >/dev/null

status=0
for desktop in $DESKTOPS; do
  for n in $COUNTS; do
    (
      tmp=$(mktemp -d /tmp/quiver-startup.XXXXXX)
      . scripts/two-screen-display.sh
      use_private_home
      start_two_screen_display startup-bench "$FIRST_DISPLAY" >/dev/null
      helper_pid=
      case $desktop in
        picom) picom --backend xrender >"$tmp/picom.log" 2>&1 & helper_pid=$! ;;
        openbox) openbox --sm-disable >"$tmp/openbox.log" 2>&1 & helper_pid=$! ;;
        bare) ;;
        *) echo "startup-bench: unknown desktop $desktop" >&2; exit 1 ;;
      esac
      [ -n "$helper_pid" ] && sleep 1
      "$BUILD/bin/makefixture" --notes "$n" "$XDG_DATA_HOME/Quiver" | tail -1 >/dev/null
      result=$(XREQUEST_COUNT_LIB=$PWD/$BUILD/bin/xrequestcount.so LD_LIBRARY_PATH=${QUIVER_LIBS:-} \
        "$BUILD/bin/xstartup" "$n" 60 "${QUIVER:-$BUILD/bin/Quiver}" 2>"$tmp/quiver.log") || rc=$?
      references=
      for kind in qt xcb; do
        ref=$("$BUILD/bin/xstartup" "$n" 60 "$BUILD/bin/xwindowsref" "$kind" "$n" 2>>"$tmp/reference.log") || true
        read -r _ _ _ refSeconds _ <<<"$ref"
        references+=$(printf '%s %s windows %.3f s' "${references:+,}" "$kind" "${refSeconds:--1}")
      done
      if [ -n "$helper_pid" ]; then kill "$helper_pid" 2>/dev/null; wait "$helper_pid" 2>/dev/null || true; fi
      read -r _ _ _ seconds _ rss _ quit _ code _ requests kinds <<<"$result"
      per_kind=$(awk -v n="$n" '{ for (i = 1; i < NF; i += 2) printf "%s%s %.1f", (i > 1 ? ", " : ""), $i, $(i + 1) / n }' <<<"$kinds")
      printf 'startup-bench: %-7s %5d notes  all tabs viewable after %6.3f s  RSS %7.1f MiB  X requests %5.1f a tab (%s)  SIGTERM ended it in %.3f s (status %s)  reference, the windows alone:%s\n' \
        "$desktop" "$n" "$seconds" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$(awk -v r="${requests:-0}" -v n="$n" 'BEGIN { print r / n }')" "$per_kind" "$quit" "$code" "$references"
      exit "${rc:-0}"
    ) || status=1
  done
done
exit $status
