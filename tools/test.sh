#!/usr/bin/env bash
# Installs what is needed, builds everything with clang and with GCC, each warning an error, and
# runs every test (ctest) on the clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DMV_BUILD_TESTS=ON -DMV_WERROR=ON
cmake --build build
# The same targets with Debian's default compiler, built only: its warnings differ from clang's,
# and the tests ran once is enough. Without -g, which changes no warning and saves time.
cmake -S . -B build-gcc -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
  -DMV_BUILD_TESTS=ON -DMV_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
cmake --build build-gcc
ctest --test-dir build --output-on-failure -j "$(nproc)"
