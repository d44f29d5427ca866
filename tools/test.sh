#!/usr/bin/env bash
# Builds both programs and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ libgtest-dev libpng-dev zlib1g-dev libisal-dev
# The paint programs of the interop tests and a real game for them; the tests of
# whatever cannot be had are skipped.
interop_tools=(python3-pil gimp graphicsmagick netpbm imagemagick)
want_packages "${interop_tools[@]}" ||
    for tool in "${interop_tools[@]}"; do want_packages "$tool" || true; done
# The desktop paint programs, and the virtual screen, keys and screenshots that drive them
# (label desktop); the tests of whatever cannot be had are skipped.
desktop_tools=(xvfb xdotool x11-apps imagemagick grafx2 mtpaint kolourpaint kimageformat-plugins)
want_packages "${desktop_tools[@]}" ||
    for tool in "${desktop_tools[@]}"; do want_packages "$tool" || true; done
# The emulator that runs the CHR-RAM sample, from npm at its pinned version.
for build in build/test build/test-sanitize; do
    bash tools/fetch_efp.sh "$build/efp" || true
    bash tools/jsnes.sh "$build/jsnes" || true
done

# The Windows build of the programs under wine (label windows), when mingw-w64 and wine
# can be had, with ISA-L built for it from Debian's source package (zlib's CRC-32 when
# that cannot be had) and libpng, which it cannot do without, built from Debian's source
# package too; the first start of wine counts in the tests' time.
windows_tests=OFF
windows_crc32=isal
if want_packages g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev wine wine64 nasm; then
    windows_tests=ON
    if ! bash tools/isal_static.sh mingw; then
        echo "ISA-L could not be built for Windows: the Windows build takes zlib's CRC-32"
        windows_crc32=zlib
    fi
    if ! bash tools/libpng_static.sh mingw; then
        echo "Skipping the tests of the Windows build: libpng could not be built for it"
        windows_tests=OFF
    fi
else
    echo "Skipping the tests of the Windows build: mingw-w64 or wine could not be installed"
fi

jobs=$(nproc)
# The benchmarks are built too, not run, so that they keep building (tools/bench.sh runs them).
benchmarks=OFF
want_packages libbenchmark-dev && benchmarks=ON
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DTILES_WERROR=ON -DTILES_BENCHMARKS=$benchmarks \
    -DTILES_WINDOWS_TESTS=$windows_tests -DTILES_WINDOWS_CRC32=$windows_crc32 \
    -DTILES_WINDOWS_ISAL_ROOT="$PWD/build/isal/mingw" -DTILES_WINDOWS_PNG_ROOT="$PWD/build/libpng/mingw"
cmake --build build/test -j "$jobs"

# The programs and tests built for aarch64 and big-endian s390x (tools/cross_leg.sh), the
# fast paths on and, on s390x, off too: built beside the steps below at the lowest
# priority, on the cores those leave idle, and tested under qemu-user at the end, when no
# test that counts time (the desktop, the killed runs) shares the cores with them. Each
# leg's output goes to build/cross-PROCESSOR-ON.log or -OFF.log, shown whole when it
# fails; legs still running when this script ends early are stopped.
cross_legs=("aarch64 ON" "s390x ON" "s390x OFF")
cross_pids=()
stop_cross_legs() {
    local pid
    for pid in "${cross_pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap stop_cross_legs EXIT
# start_cross_legs PHASE [COMMAND...]: each leg's build or test phase in the background,
# through COMMAND (nice, say).
start_cross_legs() {
    local phase=$1 leg
    shift
    cross_pids=()
    for leg in "${cross_legs[@]}"; do
        # shellcheck disable=SC2086 # the processor and the fast-path switch
        setsid "$@" bash tools/cross_leg.sh $leg "$phase" </dev/null \
            >>"build/cross-${leg// /-}.log" 2>&1 &
        cross_pids+=("$!")
    done
}
# wait_cross_legs: waits for every leg; fails, showing their output, if any of them failed.
wait_cross_legs() {
    local failed=0 i log
    for i in "${!cross_legs[@]}"; do
        log=build/cross-${cross_legs[i]// /-}.log
        if ! wait "${cross_pids[i]}"; then
            cat "$log"
            echo "The ${cross_legs[i]} leg failed: its output is above and in $log"
            failed=1
        fi
    done
    cross_pids=()
    return "$failed"
}
rm -f build/cross-*.log
start_cross_legs build nice -n 19

ctest --test-dir build/test --output-on-failure -j "$jobs"

# The programs once more from the plain code alone, without the fast paths beside it: the
# unit and end-to-end tests hold it to the same bytes, statuses and files.
cmake -S . -B build/test-plain -DCMAKE_BUILD_TYPE=Release -DTILES_WERROR=ON -DTILES_FAST_PATHS=OFF
cmake --build build/test-plain -j "$jobs"
ctest --test-dir build/test-plain --output-on-failure -j "$jobs" -L 'unit|end_to_end'

# The same tests once more with every program and test built with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer: a report fails the test that met it.
cmake -S . -B build/test-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILES_WERROR=ON \
    -DTILES_SANITIZE=ON
cmake --build build/test-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/test-sanitize --output-on-failure -j "$jobs"

# Static analysis of all the code, and each fuzz target for a short while.
bash tools/tidy.sh
FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash tools/fuzz.sh

# The other processors' tests, now that the cores are theirs.
wait_cross_legs
start_cross_legs test
wait_cross_legs
for leg in "${cross_legs[@]}"; do
    echo "$leg under qemu-user:"
    grep -E "^Skipping|tests passed|\(Skipped\)$" "build/cross-${leg// /-}.log" || true
done
