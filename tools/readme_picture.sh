#!/usr/bin/env bash
# Builds the programs, extracts the sample ROM image's pages in a scratch folder and
# writes the CHR page, picture 5, at twice its size: as docs/sample-page-5.png in the rows
# layout, as docs/sample-page-5-tables.png in the tables layout, and as
# docs/sample-page-5-efp-colours.png in the colours of Escape from Pong, the game the
# tests fetch (tools/fetch_efp.sh). That game draws its few tiles into CHR RAM from its
# code, so no page of its own shows them; its start-up code writes 0F,20,10,16 (black,
# white, grey, red) into its sub-palettes at $3F00, and those are the colours given here.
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
# name|tilegrab's options
for picture in "sample-page-5|" "sample-page-5-tables|--layout tables" \
    "sample-page-5-efp-colours|--colors 0F,20,10,16"; do
    name=docs/${picture%%|*}.png
    read -r -a options <<<"${picture#*|}"
    (cd "$scratch" && "$OLDPWD/$build/tilegrab" SAMPLE.NES "${options[@]}" >/dev/null)
    "$build/pcx_to_png" "$scratch/5.PCX" "$name" 2
    echo "Wrote $name"
done
