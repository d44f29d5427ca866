#!/usr/bin/env bash
# Fetches Escape from Pong, a freely licensed NES game (BSD-3-Clause), from Debian's
# package efp into DIR/efp.nes for the interop tests. The package itself is not
# installed: it would pull in an emulator. The ROM image is never committed.
# Usage: fetch_efp.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $(basename "$0") DIR" >&2; exit 2; }
target=$1
[ -s "$target/efp.nes" ] && exit 0
mkdir -p "$target"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user writes here

download() {
    (cd "$work" && apt-get download -qq efp) 2>/dev/null
}
# Without the package lists apt knows no efp: read them once, taking turns as
# tools/packages.sh does.
if ! download; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    (
        flock 9
        "${sudo[@]}" apt-get update -qq
    ) 9>"${TMPDIR:-/tmp}/tiles-packages.lock" && download ||
        { echo "Could not download the package efp; the tests of the game are skipped"; exit 1; }
fi
dpkg-deb -x "$work"/efp_*.deb "$work/files"
cp "$work/files/usr/share/nes/efp.nes" "$target/efp.nes.part"
mv "$target/efp.nes.part" "$target/efp.nes"
echo "Fetched Escape from Pong into $target/efp.nes"
