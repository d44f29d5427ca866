#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over all of the project's code, every finding an error.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake clang-14 clang-tidy-14 libgtest-dev libpng-dev zlib1g-dev libisal-dev

# Configured, not built: the compile commands are all clang-tidy needs. The fuzz targets
# come along, so clang is the compiler.
build=build/tidy
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DTILES_FUZZ=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
run-clang-tidy-14 -p "$build" -quiet -j "$(nproc)" \
    "$PWD/(rom_image|pcx_picture|picture_geometry|word_vectors|conversions|nes_colours|png_picture|file_io|run_steps|page_map|patch_format|tilegrab|tileput|tilecheck|tilepatch|tilefind|tests|tools|fuzz|bench)/" \
    >"$build/tidy.log" 2>&1 || {
    grep -E "(warning|error):" -A 3 "$build/tidy.log" || tail -n 50 "$build/tidy.log"
    echo "clang-tidy found the faults above"
    exit 1
}
echo "clang-tidy: no findings"
