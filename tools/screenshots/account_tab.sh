#!/usr/bin/env bash
# Renders the editor window's "account" tab (sign-in, register, signed in) under a private X server
# (Xvfb + openbox) and saves PNG screenshots.
#   tools/screenshots/account_tab.sh [BUILD_DIR] [OUTPUT_DIR]
# Defaults: build, BUILD_DIR/screenshots/account_tab. Builds the account_tab_demo program first.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=$(realpath -m "${2:-$build/screenshots/account_tab}")
source tools/screenshots/session.sh
render "$build" account_tab_demo "$out"
