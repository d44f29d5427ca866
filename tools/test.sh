#!/usr/bin/env bash
# Builds both programs and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ libgtest-dev
# The paint programs of the interop tests and a real game for them; the tests of
# whatever cannot be had are skipped.
interop_tools=(python3-pil gimp graphicsmagick netpbm imagemagick)
want_packages "${interop_tools[@]}" ||
    for tool in "${interop_tools[@]}"; do want_packages "$tool" || true; done
bash tools/fetch_efp.sh build/test/efp || true

jobs=$(nproc)
# The benchmarks are built too, not run, so that they keep building (tools/bench.sh runs them).
benchmarks=OFF
want_packages libbenchmark-dev && benchmarks=ON
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DTILES_WERROR=ON -DTILES_BENCHMARKS=$benchmarks
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"
