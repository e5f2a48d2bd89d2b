#!/usr/bin/env bash
# Installs what the agent needs, builds it (the agent alone: no tests, no benchmarks) and runs it
# in the foreground; Ctrl+C (or SIGTERM) quits it cleanly. Needs an X11 session (DISPLAY set).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DMV_BUILD_TESTS=OFF -DMV_WERROR=OFF >/dev/null
cmake --build build --target morvantellix
if [ -z "${DISPLAY:-}" ]; then
  echo "No X11 display: run this inside an X11 session (DISPLAY is not set)." >&2
  exit 1
fi
exec build/app/morvantellix
