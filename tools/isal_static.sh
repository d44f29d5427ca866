#!/usr/bin/env bash
# Builds ISA-L's CRC functions as a static library for another system from Debian's source
# package: `isal_static.sh mingw|aarch64` leaves build/isal/TARGET/include/isa-l/*.h and
# build/isal/TARGET/lib/libisal.a, the folder that CMake's TILES_ISAL_ROOT names. Debian
# ships ISA-L as a shared library only; the Windows build and the aarch64 build link theirs
# statically. Done once for each version of the source package.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
target=${1:-}
# ISA-L's own makefile: the code for x86-64 (assembled by nasm) on Windows, the code for
# ARM's processors on aarch64.
case $target in
mingw)
    compiler=x86_64-w64-mingw32-gcc-win32
    need_packages gcc-mingw-w64-x86-64-win32 nasm
    make_args=(arch=mingw host_cpu=x86_64 AS=nasm AR=x86_64-w64-mingw32-ar)
    ;;
aarch64)
    compiler=aarch64-linux-gnu-gcc
    need_packages gcc-aarch64-linux-gnu
    make_args=(arch=aarch64 host_cpu=aarch64 AR=aarch64-linux-gnu-ar)
    ;;
*)
    echo "usage: tools/isal_static.sh mingw|aarch64" >&2
    exit 2
    ;;
esac
need_packages dpkg-dev make

out=$PWD/build/isal/$target
build_isal() {
    source_package libisal "$out/source"
    make -C "$out/source" -f Makefile.unx -j "$(nproc)" units=crc lib CC="$compiler" \
        DEBUG= have_threads=n "${make_args[@]}"
    rm -rf "${out:?}/include" "${out:?}/lib"
    mkdir -p "$out/include/isa-l" "$out/lib"
    cp "$out/source/include/"*.h "$out/include/isa-l/"
    cp "$out/source/bin/isa-l.a" "$out/lib/libisal.a"
}
build_once "$out" libisal-dev lib/libisal.a "ISA-L's CRC functions for $target" build_isal
