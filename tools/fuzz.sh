#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each in turn on every core
# for a bounded time, then merges what the run found into the target's corpus.
# FUZZ_SECONDS: seconds per target (default 90); FUZZ_JOBS: processes per target (default
# one a core); FUZZ_TARGETS: which of the targets to run (default all four). The corpus is
# build/fuzz/corpus/<target>; a failing input is left in build/fuzz/findings and ends the
# script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make clang-14 libclang-rt-14-dev zlib1g-dev libpng-dev libisal-dev

seconds=${FUZZ_SECONDS:-90}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=" ${FUZZ_TARGETS:-pcx_fuzz rom_fuzz variant_fuzz patch_fuzz} "
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILES_FUZZ=ON -DTILES_BUILD_TESTS=OFF -DTILES_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target pcx_fuzz rom_fuzz variant_fuzz patch_fuzz \
    make_fuzz_seeds

seeds=$build/seeds
"$build/fuzz/make_fuzz_seeds" "$seeds/pcx" "$seeds/rom" "$seeds/variant" "$seeds/patch"
mkdir -p "$build/findings"

# fuzz TARGET MAX_LEN: one bounded run of $jobs processes from the corpus and the seeds.
# They share what they find in build/fuzz/found/TARGET, which is then merged into the
# corpus; each process logs to build/fuzz/logs/TARGET/fuzz-N.log.
fuzz() {
    local target=$1 max_len=$2
    [[ $targets == *" $target "* ]] || return 0
    local binary=$PWD/$build/fuzz/$1 corpus=$PWD/$build/corpus/$1 found=$PWD/$build/found/$1
    local logs=$build/logs/$1 seed_dir=$PWD/$seeds/${1%_fuzz} findings=$PWD/$build/findings
    local limits=(-max_len="$max_len" -timeout=10 -rss_limit_mb=2048)
    rm -rf "$found" "$logs"
    mkdir -p "$corpus" "$found" "$logs"
    echo "Fuzzing $target for $seconds s on $jobs processes"
    local start=$SECONDS
    # libFuzzer writes the processes' logs into the directory it runs in.
    if ! (cd "$logs" && "$binary" -jobs="$jobs" -workers="$jobs" -max_total_time="$seconds" \
        "${limits[@]}" -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$found" "$corpus" "$seed_dir" >main.log 2>&1); then
        local failed
        failed=$(grep -lE "ERROR: |Test unit written|deadly signal" "$logs"/fuzz-*.log | head -n 1)
        tail -n 40 "${failed:-$logs/main.log}"
        echo "$target failed; the input is in $build/findings"
        return 1
    fi
    local elapsed=$((SECONDS - start))
    if ! "$binary" -merge=1 "${limits[@]}" "$corpus" "$seed_dir" "$found" \
        >"$logs/merge.log" 2>&1; then
        tail -n 20 "$logs/merge.log"
        echo "$target: merging into $corpus failed"
        return 1
    fi
    # The coverage of the merged corpus, from one pass over it.
    "$binary" -runs=0 "${limits[@]}" "$corpus" >"$logs/corpus.log" 2>&1
    local executions features files kib
    executions=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$logs"/fuzz-*.log |
        awk '{ sum += $1 } END { print sum + 0 }')
    features=$(grep -oE 'INITED cov: [0-9]+ ft: [0-9]+' "$logs/corpus.log" | sed 's/INITED //')
    files=$(find "$corpus" -type f | wc -l)
    kib=$(du -sk "$corpus" | cut -f 1)
    printf '%s: %d inputs in %d s on %d processes, %d a second each; corpus %s, %d files, %d KiB\n' \
        "$target" "$executions" "$elapsed" "$jobs" \
        "$((executions / (elapsed > 0 ? elapsed : 1) / jobs))" "$features" "$files" "$kib"
}

# Caps on the input length, each at the point past which a longer input reaches no
# other path.
# Pictures: the longest file the writer makes (897 + 200 x 640 bytes) and a little more;
# beyond the last row the reader reads nothing, and within that length the reader's
# 16 KiB buffer is refilled seven times, so runs and repeated rows meet every refill.
fuzz pcx_fuzz 131072
# ROM images: the header and two whole pages and a byte. Both size checks and the page
# count take both outcomes below that, the harness tries the sizes near every bound
# itself, and a page further on is converted by the same code at another place.
fuzz rom_fuzz 16401
# Pictures of every variant: the longest stored whole is 4 planes of 8 bits (128 +
# 200 x 1,280 bytes); beyond the image data the reader looks only at the palette that
# ends the file, which any length from 897 bytes on can hold.
fuzz variant_fuzz 262144
# Patches: the longest seed is a BPS patch of the original grown by 700 bytes; past 64 KiB an
# IPS record can hold no more, and a BPS patch has met every action and both cursors' moves
# long before.
fuzz patch_fuzz 65536
