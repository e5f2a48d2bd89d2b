#!/usr/bin/env bash
# Renders the editor's kit (settings screen, banners, buttons, symbols) under a private X server
# (Xvfb + openbox) and saves PNG screenshots.
#   tools/screenshots/editor_kit.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/editor_kit. Builds the editor_kit_demo program first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/editor_kit}")
source tools/screenshots/session.sh
render "$build" editor_kit_demo "$out"
