#!/usr/bin/env bash
# Builds the programs, extracts the sample ROM image's pages in a scratch folder and
# writes the CHR page, picture 5, at twice its size: as docs/sample-page-5.png in the rows
# layout and as docs/sample-page-5-tables.png in the tables layout.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ libpng-dev zlib1g-dev libisal-dev

build=build/readme_picture
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tilegrab pcx_to_png >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp sample/SAMPLE.NES "$scratch/"
mkdir -p docs
for layout in rows tables; do
    (cd "$scratch" && "$OLDPWD/$build/tilegrab" SAMPLE.NES --layout "$layout" >/dev/null)
    name=docs/sample-page-5.png
    [ "$layout" = rows ] || name=docs/sample-page-5-$layout.png
    "$build/pcx_to_png" "$scratch/5.PCX" "$name" 2
    echo "Wrote $name"
done
