#!/usr/bin/env bash
# Times tilegrab and tileput on ROM images of 159 pages against the floor program
# (bench/floor.cpp), which does only the same file work, and prints each median wall time
# over the floor's median, and the time above it. Three ROM images: "art", tile art on
# every page, and "layout", whose first 64 pages are the sample's program pages (noise as
# tiles, as code is), both made from the sample's pages; and "game", the pages of a real
# game (Escape from Pong, which tools/fetch_efp.sh fetches) over and over. Times tilecheck
# too, on the pictures that tileput reads, and prints its median over tileput's. Then
# measures peak memory against the ROM image's size plus 1 MiB, and runs the
# microbenchmarks.
#
# Environment: BENCH_REPS (interleaved repetitions, default 41), BENCH_DIR (where the
# scratch directory goes, default $TMPDIR or /tmp), BENCH_MICRO=0 to skip the
# microbenchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ zlib1g-dev libbenchmark-dev time
valgrind=yes
want_packages valgrind || valgrind=no

reps=${BENCH_REPS:-41}
root=$PWD
build=$root/build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF \
    -DTILES_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tilegrab=$build/tilegrab
tileput=$build/tileput
tilecheck=$build/tilecheck
floor=$build/bench/floor

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/tiles-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fs_type=$(df -T "$scratch" | awk 'NR == 2 { print $2 " on " $1 }')
# Whether the programs take their code for AVX-512BW here (the flags that
# rom_image/fast/wide_code tests): the figures of the two builds differ.
wide=no
flags=" $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | cut -d: -f2) "
if [[ $flags == *" avx512f "* && $flags == *" avx512bw "* && $flags == *" bmi1 "* &&
    $flags == *" bmi2 "* && $flags == *" popcnt "* ]]; then
    wide=yes
fi
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, AVX-512BW code: $wide;" \
    "scratch directory on $fs_type"
echo "$reps interleaved repetitions; medians of wall time"

# Wall time in microseconds of one run in directory $1, output thrown away.
time_in() {
    cd "$1"
    shift
    # Nothing left dirty by the run before: an fsync would write it out too, and charge
    # one program for another's pictures.
    sync
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    local end=$EPOCHREALTIME
    cd "$scratch"
    echo $((${end/./} - ${start/./}))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# The time a program takes above its floor: its own work, which the ratio mixes with the
# speed of the disk.
above() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f ms above it", (a - b) / 1000 }'; }

# Sets up $scratch/$1 with its ROM image, the pictures and one directory per command, so
# that each run finds what the one before it left; sets the command arrays.
prepare() {
    local kind=$1
    mkdir "$scratch/$kind"
    cd "$scratch/$kind"
    local source=$root/sample/SAMPLE.NES
    [ "$kind" = game ] && source=$game_rom
    "$build/bench/make_bench_rom" "$kind" "$source" BENCH.NES
    rom_size=$(stat -c %s BENCH.NES)
    pages=$(((rom_size - 16) / 8192))
    mkdir grab floor-grab put floor-put check
    cp BENCH.NES grab/
    cp BENCH.NES floor-grab/
    (cd grab && "$tilegrab" BENCH.NES >/dev/null)
    sizes=()
    for ((n = 1; n <= pages; n++)); do
        sizes+=("$(stat -c %s "grab/$n.PCX")")
    done
    for dir in put floor-put check; do
        cp BENCH.NES grab/*.PCX "$dir/"
    done
    (cd put && "$tileput" BENCH.NES "$pages" >/dev/null)
    cmp -s put/BENCH.NES BENCH.NES || { echo "tileput changed the unedited ROM image" >&2; exit 1; }
    (cd check && "$tilecheck" BENCH.NES >/dev/null) ||
        { echo "tilecheck found something to report in the unedited pictures" >&2; exit 1; }
    grab_cmd=("$tilegrab" BENCH.NES)
    floor_grab_cmd=("$floor" grab BENCH.NES "${sizes[@]}")
    put_cmd=("$tileput" BENCH.NES "$pages")
    floor_put_cmd=("$floor" put BENCH.NES "$pages")
    # Every page's picture, as tileput reads them; no --fix, so nothing is written.
    check_cmd=("$tilecheck" BENCH.NES)
    cd "$scratch"
}

measure() {
    local kind=$1
    prepare "$kind"
    local here=$scratch
    scratch=$scratch/$kind
    cd "$scratch"
    local t_grab=() t_floor_grab=() t_put=() t_floor_put=() t_check=() rep
    for ((rep = 0; rep < reps; rep++)); do
        # Each pair alternates which of the two goes first; tilecheck runs between tileput
        # and its floor.
        if ((rep % 2 == 0)); then
            t_grab+=("$(time_in grab "${grab_cmd[@]}")")
            t_floor_grab+=("$(time_in floor-grab "${floor_grab_cmd[@]}")")
            t_put+=("$(time_in put "${put_cmd[@]}")")
            t_check+=("$(time_in check "${check_cmd[@]}")")
            t_floor_put+=("$(time_in floor-put "${floor_put_cmd[@]}")")
        else
            t_floor_grab+=("$(time_in floor-grab "${floor_grab_cmd[@]}")")
            t_grab+=("$(time_in grab "${grab_cmd[@]}")")
            t_floor_put+=("$(time_in floor-put "${floor_put_cmd[@]}")")
            t_check+=("$(time_in check "${check_cmd[@]}")")
            t_put+=("$(time_in put "${put_cmd[@]}")")
        fi
    done
    scratch=$here
    cd "$scratch"
    local m_grab m_floor_grab m_put m_floor_put m_check
    m_grab=$(median "${t_grab[@]}")
    m_floor_grab=$(median "${t_floor_grab[@]}")
    m_put=$(median "${t_put[@]}")
    m_floor_put=$(median "${t_floor_put[@]}")
    m_check=$(median "${t_check[@]}")
    echo
    echo "ROM image \"$kind\": $pages pages, $rom_size bytes"
    echo "  tilegrab: $(ms "$m_grab"), floor $(ms "$m_floor_grab"), ratio $(ratio "$m_grab" "$m_floor_grab"), $(above "$m_grab" "$m_floor_grab")"
    echo "  tileput:  $(ms "$m_put"), floor $(ms "$m_floor_put"), ratio $(ratio "$m_put" "$m_floor_put"), $(above "$m_put" "$m_floor_put")"
    echo "  tilecheck: $(ms "$m_check"), tileput $(ms "$m_put"), ratio $(ratio "$m_check" "$m_put")"
}

max_rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
heap_peak() {
    [ "$valgrind" = yes ] || { echo "n/a"; return; }
    local out=$scratch/massif.out
    valgrind --tool=massif --massif-out-file="$out" "$@" >/dev/null 2>&1
    awk -F= '/^mem_heap_B=/ { h = $2 } /^mem_heap_extra_B=/ { if (h + $2 > m) m = h + $2 }
             END { printf "%d", m / 1024 }' "$out"
}
memory_row() {
    local name=$1 dir=$2
    shift 2
    local rss heap
    rss=$(cd "$dir" && max_rss "$@")
    heap=$(cd "$dir" && heap_peak "$@")
    printf '  %-10s %12s %20s %14s\n' "$name" "$rss" "$((rss - idle_rss))" "$heap"
}

# Peak memory, on the image measured last. The resident set includes the pages of the C++
# runtime, which the idle floor (same libraries, no work) shows alone; the heap peak
# counts what the program itself allocates, the C library's stream buffers included.
measure_memory() {
    cd "$scratch/$1"
    local budget=$((rom_size + 1048576))
    idle_rss=$(max_rss "$floor" idle)
    echo "Peak memory on \"$1\", budget $((budget / 1024)) KiB (ROM image + 1 MiB):"
    printf '  %-10s %12s %20s %14s\n' program "max RSS KiB" "RSS - runtime KiB" "heap peak KiB"
    memory_row tilegrab grab "${grab_cmd[@]}"
    memory_row tileput put "${put_cmd[@]}"
    memory_row tilecheck check "${check_cmd[@]}"
    memory_row floor-grab floor-grab "${floor_grab_cmd[@]}"
    memory_row floor-put floor-put "${floor_put_cmd[@]}"
    printf '  %-10s %12s %20s %14s\n' "runtime" "$idle_rss" "-" "$(heap_peak "$floor" idle)"
    cd "$scratch"
}

measure art
measure layout
game_rom=$build/efp/efp.nes
if bash "$root/tools/fetch_efp.sh" "$build/efp" >/dev/null; then
    measure game
else
    echo
    echo "ROM image \"game\": not measured, tools/fetch_efp.sh could not fetch the game"
fi
echo
measure_memory layout

if [ "${BENCH_MICRO:-1}" != 0 ]; then
    echo
    "$build/bench/microbenchmarks" --benchmark_min_time=0.5
fi
