#!/usr/bin/env bash
# Screenshots of the editor's clipboard tab under a private Xvfb + openbox session:
# empty, records from several applications, filtered, with the add-to-snippet sheet, with the
# help. Usage: tools/screenshots/clipboard_tab.sh [OUTPUT_DIR]  (default build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
out="${1:-build/screenshots}"
cmake --build build --target clipboard_tab_shots >/dev/null
root="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/display" &
xvfb=$!
trap 'kill "$wm" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$root"' EXIT
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$root/display")"
export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data"
openbox --sm-disable &
wm=$!
sleep 0.5
build/tests/clipboard_ui/clipboard_tab_shots "$out"
