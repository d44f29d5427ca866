#!/usr/bin/env bash
# Installs jsnes, the emulator that the tests run the CHR-RAM sample in, from the npm
# registry into DIR/node_modules, at the version pinned by tools/jsnes/package-lock.json.
# Node and npm come from Debian's packages when they are missing.
# Usage: jsnes.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $(basename "$0") DIR" >&2; exit 2; }
mkdir -p "$1"
target=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
. tools/packages.sh
command -v node >/dev/null && command -v npm >/dev/null || want_packages nodejs npm ||
    { echo "Could not install node and npm; the tests that run jsnes are skipped"; exit 1; }
# Installed again only when the pinned versions change; installed.json, a copy of the lock,
# is written last, once the install is whole.
cmp -s tools/jsnes/package-lock.json "$target/installed.json" && exit 0
rm -f "$target/installed.json"
cp tools/jsnes/package.json tools/jsnes/package-lock.json "$target/"
(cd "$target" && npm ci --no-audit --no-fund --loglevel=error) ||
    { echo "Could not install jsnes from npm; the tests that run it are skipped"; exit 1; }
cp tools/jsnes/package-lock.json "$target/installed.json"
echo "Installed jsnes into $target/node_modules"
