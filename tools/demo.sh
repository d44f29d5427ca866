#!/usr/bin/env bash
# Builds the programs, runs the extractor on the project's sample ROM image in a fresh
# demo folder, and tilecheck on the pictures it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++

cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" >/dev/null
rm -rf demo
mkdir demo
cp sample/SAMPLE.NES demo/
cd demo
../build/demo/tilegrab SAMPLE.NES
echo
../build/demo/tilecheck SAMPLE.NES
echo
ls -l
