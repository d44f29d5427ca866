#!/usr/bin/env bash
# Builds libpng as a static library for 64-bit Windows from Debian's source package, over
# the static zlib of libz-mingw-w64-dev: `libpng_static.sh mingw` leaves
# build/libpng/mingw/include/{png.h,pngconf.h,pnglibconf.h} and
# build/libpng/mingw/lib/libpng.a, the folder that CMake's TILES_PNG_ROOT names. Debian
# ships no libpng for mingw; the Windows programs link theirs statically, so that they
# still import nothing but the system's own DLLs. Done once for each version of the
# source package.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
target=${1:-}
case $target in
mingw)
    host=x86_64-w64-mingw32
    compiler=$host-gcc-win32
    need_packages gcc-mingw-w64-x86-64-win32 libz-mingw-w64-dev
    ;;
*)
    echo "usage: tools/libpng_static.sh mingw" >&2
    exit 2
    ;;
esac
need_packages dpkg-dev make

out=$PWD/build/libpng/$target
# The library alone, without its programs and tests; zlib's header and library are those
# the cross compiler finds in its own system root. The configure script as shipped:
# Debian's patches leave it and the makefiles to autoreconf, which only their tests need.
build_libpng() {
    source_package libpng1.6 "$out/source"
    (
        cd "$out/source"
        ./configure --host="$host" --disable-shared --enable-static CC="$compiler" \
            AR="$host-ar" RANLIB="$host-ranlib" CFLAGS="-O2"
        make -j "$(nproc)" libpng16.la
    )
    rm -rf "${out:?}/include" "${out:?}/lib"
    mkdir -p "$out/include" "$out/lib"
    cp "$out/source/"{png.h,pngconf.h,pnglibconf.h} "$out/include/"
    cp "$out/source/.libs/libpng16.a" "$out/lib/libpng.a"
}
build_once "$out" libpng-dev lib/libpng.a "libpng for $target" build_libpng
