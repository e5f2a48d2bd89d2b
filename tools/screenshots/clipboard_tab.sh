#!/usr/bin/env bash
# Screenshots of the editor's clipboard tab under a private X server (Xvfb + openbox), in the
# agent's own editor window: empty, records from several applications, the filter's list open,
# filtered, a row's menu open, the add-to-snippet sheet (and a field's context menu), the help
# sheet, a message box over the window. Prints the sheets' widths.
#   tools/screenshots/clipboard_tab.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/clipboard_tab. Builds the clipboard_tab_shots program first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/clipboard_tab}")
source tools/screenshots/session.sh
render "$build" clipboard_tab_shots "$out"
