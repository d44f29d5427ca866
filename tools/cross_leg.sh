#!/usr/bin/env bash
# One leg of the test run on another processor: `cross_leg.sh PROCESSOR ON|OFF [build|test]`
# builds the programs, tools and tests for Linux on aarch64 or big-endian s390x with
# Debian's cross compiler, the fast paths on or off, every warning an error, and runs the
# unit and end-to-end tests under qemu-user; `build` or `test` does only the one or the
# other. Skipped, saying why, when the cross compiler or qemu cannot be had. The game the
# tests fetch is fetched for the leg too: its patches must be the native build's, byte for
# byte. JOBS=N builds and tests with N jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
processor=${1:-}
fast_paths=${2:-}
phase=${3:-all}
case $processor in
aarch64) arch=arm64 ;;
s390x) arch=s390x ;;
*)
    echo "usage: tools/cross_leg.sh aarch64|s390x ON|OFF [build|test]" >&2
    exit 2
    ;;
esac

if ! want_packages "g++-$processor-linux-gnu" qemu-user; then
    echo "Skipping the $processor tests: its cross compiler or qemu-user could not be installed"
    exit 0
fi
build=build/cross-$processor
[ "$fast_paths" = OFF ] && build+=-plain
jobs=${JOBS:-$(nproc)}

if [ "$phase" != test ]; then
    # The target's libraries that the programs, tools and tests link, statically: zlib
    # (for tilepatch and libpng), libpng and GoogleTest from Debian's packages, and on
    # aarch64 ISA-L, which Debian ships only as a shared library, built from its source
    # package (on s390x, where ISA-L has no code of its own, the CRC-32 is zlib's).
    target=$PWD/$build/target
    target_packages "$arch" "$target" zlib1g-dev libpng-dev libgtest-dev libgmock-dev
    isal=()
    if [ "$processor" = aarch64 ]; then
        bash tools/isal_static.sh aarch64
        isal=(-DTILES_ISAL_ROOT="$PWD/build/isal/aarch64")
    fi
    cmake -S . -B "$build" --toolchain "cmake/$processor-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DTILES_WERROR=ON -DTILES_FAST_PATHS="$fast_paths" \
        -DTILES_TARGET_ROOT="$target" "${isal[@]}"
    cmake --build "$build" -j "$jobs"
    bash tools/fetch_efp.sh "$build/efp" || true
fi
if [ "$phase" != build ]; then
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -L 'unit|end_to_end'
fi
