# Sourced by the screenshot scripts: renders a demo program's screens in a private X session
# (Xvfb + openbox, its own HOME and runtime folder, no session bus), ended when the script exits.
#   render BUILD_DIR TARGET OUTPUT_DIR [compositor]
# builds the CMake target TARGET in BUILD_DIR, starts the session (with xcompmgr for translucent windows when
# the fourth argument is "compositor" and NO_COMPOSITOR is unset), then runs that program with OUTPUT_DIR.

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

render() {
  local build=$1 target=$2 out=$3 compositor=${4:-}
  cmake --build "$build" --target "$target" >/dev/null
  local program
  program=$(find "$build" -type f -name "$target" -perm -u+x -print -quit)

  mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_RUNTIME_DIR="$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # Without this, libdbus would start (and leave behind) a session bus for the display.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

  # A free display number: Xvfb writes the one it took to the -displayfd pipe.
  local fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$fd" number
  export DISPLAY=":$number"

  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  if [ "$compositor" = compositor ]; then
    if [ -n "${NO_COMPOSITOR:-}" ]; then
      echo "no compositing manager: corners are clipped instead of blended"
    elif command -v xcompmgr >/dev/null; then
      xcompmgr >"$work/xcompmgr.log" 2>&1 &
      pids+=($!)
    else
      echo "xcompmgr not installed: corners are clipped instead of blended"
    fi
  fi
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done

  mkdir -p "$out"
  "$program" "$out"
  echo "screenshots in $out"
}
