#!/usr/bin/env bash
# Opens the "Snippets Editor" window on a sample store under a private X server (Xvfb + openbox)
# and saves PNG screenshots of every screen and mode.
#   tools/screenshots/editor.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/editor. Builds the editor_demo program first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/editor}")

cmake --build "$build" --target editor_demo >/dev/null
demo="$build/tests/editor/editor_demo"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# No session bus: without this, libdbus would start (and leave behind) one for the display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

# A free display number: Xvfb writes the one it took to the -displayfd pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" number
export DISPLAY=":$number"

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

mkdir -p "$out"
"$demo" "$out"
echo "screenshots in $out"
