#!/usr/bin/env bash
# Opens the "Snippets Editor" window on a sample store under a private X server (Xvfb + openbox)
# and saves PNG screenshots of every screen and mode.
#   tools/screenshots/editor.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/editor. Builds the editor_demo program first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/editor}")
source tools/screenshots/session.sh
render "$build" editor_demo "$out"
