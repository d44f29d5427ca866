#!/usr/bin/env bash
# The whole round trip on the project's sample ROM image, in a fresh demo folder: builds
# the programs, keeps a copy of the original, extracts the pictures, draws one line into
# the CHR page's picture with Pillow (as a paint program would), checks the pictures,
# packs them back, makes the BPS patch of the edit and checks it on a fresh copy.
# JOBS=N builds with N jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ zlib1g-dev libpng-dev libisal-dev python3-pil

echo "Building tilegrab, tilecheck, tileput and tilepatch in build/demo/"
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF >/dev/null
cmake --build build/demo -j "${JOBS:-$(nproc)}" >/dev/null
programs=$PWD/build/demo

rm -rf demo
mkdir demo
cp sample/SAMPLE.NES demo/
cd demo
# The only safe history: BACKUP.NES is replaced by every run of tileput.
cp SAMPLE.NES SAMPLE.ORIG.NES

step() { printf '\n=== %s\n' "$*"; }

step "tilegrab SAMPLE.NES: every 8 KiB page of the ROM image becomes a picture"
"$programs/tilegrab" SAMPLE.NES

step "Pillow draws a blue line (value 1) from 3,10 to 20,10 into 5.PCX, the CHR page"
# Debian's own Python, the one that python3-pil is for.
/usr/bin/python3 -c '
from PIL import Image, ImageDraw
im = Image.open("5.PCX")
ImageDraw.Draw(im).line([(3, 10), (20, 10)], fill=1)
im.save("5.PCX")'

step "tilecheck SAMPLE.NES: what the edit did, before anything is packed"
# Any status but 0 means a picture would not pack as drawn: stop before tileput.
report=$("$programs/tilecheck" SAMPLE.NES) || { echo "$report"; exit 1; }
echo "$report"
changed=$(sed -n 's/^5\.PCX: packs as drawn, //p' <<<"$report")
case $changed in *" changed: "*) ;; *) echo "tilecheck saw no edit in 5.PCX" >&2; exit 1 ;; esac

step "tileput SAMPLE.NES 5: pictures 1.PCX to 5.PCX packed back into the ROM image"
"$programs/tileput" SAMPLE.NES 5
echo
bytes=$(cmp -l BACKUP.NES SAMPLE.NES | wc -l || true)

step "tilepatch SAMPLE.ORIG.NES SAMPLE.NES SAMPLE.BPS: what the edit changed, as a patch"
"$programs/tilepatch" SAMPLE.ORIG.NES SAMPLE.NES SAMPLE.BPS

step "tilepatch --apply SAMPLE.BPS FRESH.NES CHECK.NES: the patch on a fresh copy"
cp SAMPLE.ORIG.NES FRESH.NES
"$programs/tilepatch" --apply SAMPLE.BPS FRESH.NES CHECK.NES
cmp CHECK.NES SAMPLE.NES || { echo "the patch did not give SAMPLE.NES" >&2; exit 1; }

cat <<EOF

Done. tilecheck found the edit in 5.PCX ($changed) and tileput packed it:
SAMPLE.NES now differs from BACKUP.NES in $bytes bytes. SAMPLE.BPS ships the edit:
applied to a fresh copy of the original it gave SAMPLE.NES byte for byte.

The programs are in build/demo/ ($programs):
  tilegrab, tilecheck, tileput, tilepatch   (README.md, "Installing", puts them on your PATH)
The files are in demo/ ($PWD):
  SAMPLE.NES      the ROM image, with the edit packed in
  SAMPLE.ORIG.NES the original, kept before the first tileput
  BACKUP.NES      the ROM image as it was before tileput; cp BACKUP.NES SAMPLE.NES undoes it
  SAMPLE.BPS      the patch that makes SAMPLE.NES from SAMPLE.ORIG.NES
  FRESH.NES, CHECK.NES  a fresh copy of the original, and the patch applied to it
  1.PCX to 5.PCX  the pictures: 5.PCX holds the tiles, 1.PCX to 4.PCX the program data

To go on yourself, edit 5.PCX in a paint program that keeps the pixel values (README.md,
"Editing the pictures"), then, in demo/:
  ../build/demo/tilecheck SAMPLE.NES
  ../build/demo/tileput SAMPLE.NES 5
  ../build/demo/tilepatch SAMPLE.ORIG.NES SAMPLE.NES SAMPLE.BPS   (replaces SAMPLE.BPS)
Running this script again starts afresh: it deletes demo/ and your edits in it.
EOF
