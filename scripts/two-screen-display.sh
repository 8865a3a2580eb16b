# Sourced by the scripts that run Quiver on a virtual X display: a private
# HOME/XDG tree under $tmp, an Xvfb frame buffer of 2720 x 1024 divided into two
# RandR monitors (1440 x 900 primary, 1280 x 1024 to its right; Qt's xcb
# platform takes each monitor as a screen, while Xvfb's +xinerama heads all
# land at 0,0), a backdrop that tells the screens apart, and a generated
# documents folder written with the program's own writers.
# The caller sets BUILD and tmp (a fresh temporary folder, removed at exit).

xvfb_pid=
quiver_pid=
compositor_pid=
cleanup_two_screen_display() {
  if [ -n "$quiver_pid" ] && kill -0 "$quiver_pid" 2>/dev/null; then kill -KILL "$quiver_pid" 2>/dev/null || true; fi
  if [ -n "$compositor_pid" ] && kill -0 "$compositor_pid" 2>/dev/null; then
    kill -TERM "$compositor_pid" 2>/dev/null || true
    wait "$compositor_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup_two_screen_display EXIT

use_private_home() {
  export HOME=$tmp/home
  export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/runtime
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset QUIVER_RESOURCES WAYLAND_DISPLAY SESSION_MANAGER
  # Not a first run: no welcome window over the pictures.
  mkdir -p "$XDG_CONFIG_HOME/Quiver"
  cat > "$XDG_CONFIG_HOME/Quiver/Quiver.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>FirstRun</key>
	<true/>
</dict>
</plist>
PLIST
}

# $1: the caller's name for messages; $2: the first display number to try.
start_two_screen_display() {
  local name=$1 first=$2 display= n
  for n in $(seq "$first" $((first + 69))); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "$name: no free X display number" >&2; exit 1; }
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
  xdpyinfo >/dev/null 2>&1 || { echo "$name: Xvfb did not start" >&2; exit 1; }
  "$BUILD/bin/xmonitors" 1440x900+0+0 1280x1024+1440+0
}

# The root shows black otherwise; with "labels" the screens are named on it.
paint_backdrop() {
  local font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  local backdrop=(convert -size 2720x1024 'xc:#202020' -fill '#5d7f9e' -draw 'rectangle 0,0 1439,899'
                  -fill '#6f8f6a' -draw 'rectangle 1440,0 2719,1023')
  if [ "${1:-}" = labels ] && [ -f "$font" ]; then
    backdrop+=(-font "$font" -fill '#ffffffa0' -pointsize 22
               -annotate +560+450 'screen 0 (primary) 1440 x 900' -annotate +1900+520 'screen 1  1280 x 1024')
  fi
  # Set by a desktop background setter, so that a compositor shows it too
  # (-root: one picture over both monitors, at its own size).
  if "${backdrop[@]}" "$tmp/backdrop.png"; then
    hsetroot -root -center "$tmp/backdrop.png" >/dev/null || echo "paint_backdrop: no backdrop" >&2
  fi
}

# A note on every edge of both screens, one stored open, and a docked folder.
write_fixture_documents() {
  mkdir -p "$HOME/Projects/Drafts"
  "$BUILD/bin/makefixture" "$XDG_DATA_HOME/Quiver" "$XDG_DATA_HOME/Quiver Folders" "$HOME/Projects"
}

# Stops Quiver with SIGTERM and waits up to 10 s; sets status to 1 when it
# does not stop or stops with a failure. $1: the caller's name for messages.
stop_quiver() {
  local name=$1
  kill -TERM "$quiver_pid"
  status=0
  for _ in $(seq 100); do kill -0 "$quiver_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$quiver_pid" 2>/dev/null; then
    echo "$name: Quiver did not stop on SIGTERM" >&2
    status=1
  else
    wait "$quiver_pid" || { echo "$name: Quiver exited with status $?" >&2; status=1; }
  fi
  quiver_pid=
}

# With $1 = picom: starts the picom compositor with its X Render back end and
# no configuration (no shadows, no fading), as a desktop with a compositor has
# it, and waits until it has taken the screen over. With $1 = openbox: starts
# the openbox window manager (its own configuration and cache folders, the
# machine's defaults), as a desktop without a compositor has it, and waits
# until it manages the screen; call it before Quiver starts. With $1 = none:
# nothing. $2: the caller's name for messages.
start_compositor() {
  local kind=$1 name=$2
  if [ "$kind" = openbox ]; then
    command -v openbox >/dev/null 2>&1 || { echo "$name: openbox is not installed" >&2; exit 1; }
    # (A configuration folder that does not exist makes it leave the first
    # windows unmapped for many seconds.)
    mkdir -p "$tmp/openbox-config" "$tmp/openbox-cache"
    XDG_CONFIG_HOME=$tmp/openbox-config XDG_CACHE_HOME=$tmp/openbox-cache \
      openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    compositor_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q = && return 0
      kill -0 "$compositor_pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "$name: openbox did not start:" >&2
    cat "$tmp/openbox.log" >&2
    exit 1
  fi
  [ "$kind" = picom ] || return 0
  command -v picom >/dev/null 2>&1 || { echo "$name: picom is not installed" >&2; exit 1; }
  picom --backend xrender --config /dev/null >"$tmp/picom.log" 2>&1 &
  compositor_pid=$!
  # picom names the window through which it holds the compositing selection.
  for _ in $(seq 50); do
    xwininfo -root -children 2>/dev/null | grep -q '"picom"' && return 0
    kill -0 "$compositor_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name: picom did not start:" >&2
  cat "$tmp/picom.log" >&2
  exit 1
}
