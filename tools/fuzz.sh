#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
# FUZZ_SECONDS: seconds per target (default 90). The corpus grows in build/fuzz/corpus;
# a failing input is left in build/fuzz/findings and ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make clang-14 libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-90}
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILES_FUZZ=ON -DTILES_BUILD_TESTS=OFF -DTILES_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target pcx_fuzz rom_fuzz variant_fuzz \
    make_fuzz_seeds

seeds=$build/seeds
"$build/fuzz/make_fuzz_seeds" "$seeds/pcx" "$seeds/rom" "$seeds/variant"
mkdir -p "$build/findings"

# fuzz TARGET MAX_LEN: one bounded run from the seeds and the corpus of earlier runs.
fuzz() {
    local target=$1 max_len=$2 corpus=$build/corpus/$1 log=$build/$1.log
    mkdir -p "$corpus"
    echo "Fuzzing $target for $seconds s"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
        "$corpus" "$seeds/${target%_fuzz}" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "$target failed; the input is in $build/findings"
        return 1
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/$target /"
}

# Pictures up to the longest the writer makes and a little more; ROM images of a few pages.
fuzz pcx_fuzz 131072
fuzz rom_fuzz 40000
# Pictures of every variant, with the palette behind them: 4 planes of 8 bits stored
# (128 + 200 x 1,280 bytes) and 3 planes coded at two bytes a pixel (128 + 200 x 1,920).
fuzz variant_fuzz 400000
