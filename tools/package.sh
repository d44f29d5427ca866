#!/usr/bin/env bash
# Builds the installable packages into build/package/: a .deb of the Linux programs and
# a .zip of the Windows programs (cross-compiled with mingw-w64), each with the README.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ dpkg-dev zlib1g-dev libpng-dev libisal-dev g++-mingw-w64-x86-64-win32 \
    libz-mingw-w64-dev

jobs=$(nproc)
out=build/package

cmake -S . -B "$out/linux" -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF >/dev/null
cmake --build "$out/linux" -j "$jobs" >/dev/null
cpack --config "$out/linux/CPackConfig.cmake" -B "$PWD/$out" >/dev/null

# ISA-L and libpng, which Debian ships no static build of for Windows, from its source packages.
bash tools/isal_static.sh mingw
bash tools/libpng_static.sh mingw
cmake -S . -B "$out/windows" --toolchain cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTILES_ISAL_ROOT="$PWD/build/isal/mingw" \
    -DTILES_PNG_ROOT="$PWD/build/libpng/mingw" >/dev/null
cmake --build "$out/windows" -j "$jobs" >/dev/null
cpack --config "$out/windows/CPackConfig.cmake" -B "$PWD/$out" >/dev/null

ls -l "$out"/*.deb "$out"/*.zip
