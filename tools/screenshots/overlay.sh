#!/usr/bin/env bash
# Renders the snippet overlay with its documentation popover under a private X server
# (Xvfb + openbox + xcompmgr for translucency) and saves PNG screenshots.
#   tools/screenshots/overlay.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/overlay. Builds the overlay_demo program first.
# NO_COMPOSITOR=1 leaves xcompmgr out, to see the windows as a desktop without one shows them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/overlay}")
source tools/screenshots/session.sh
render "$build" overlay_demo "$out" compositor
