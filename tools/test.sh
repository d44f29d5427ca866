#!/usr/bin/env bash
# Builds both programs and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ libgtest-dev

jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DTILES_WERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
