#!/usr/bin/env bash
# Times tilegrab and tileput on ROM images of 159 pages against the floor program
# (bench/floor.cpp), which does only the same file work, and prints each median wall time
# over the floor's median, and the time above it. Three ROM images: "art", tile art on
# every page, and "layout", whose first 64 pages are the sample's program pages (noise as
# tiles, as code is), both made from the sample's pages; and "game", the pages of a real
# game (Escape from Pong, which tools/fetch_efp.sh fetches) over and over. Times tilecheck
# too, on the pictures that tileput reads, and prints its median over tileput's. Each
# image in each layout (rows without the option, as before; tables and 8x16 with
# --layout), so that the ratios show what a layout and tileput's guard cost. Times
# tilegrab --colors too, against the same floor (its mark is tilegrab's), and with its
# colours read from a 16 KiB PPU memory dump and a .pal file of 1,536 bytes, against
# --colors with colour numbers: the difference is what reading those files costs. Then
# times tilegrab --png and tileput --png on the game's image against floors that do the
# same file work with zlib at its fastest level, and prints the PNG pictures' total size
# against the PCX pictures'. Then measures peak memory against the ROM image's size plus
# 1 MiB, and with --png against the PCX runs plus 1 MiB, and runs the
# microbenchmarks. Times tilepatch on the largest image a header can announce (319 pages,
# 2.6 MB, made from the game's pages): comparing, making and applying IPS and BPS patches
# of a tile edit, and making a BPS patch where a bank was inserted, each against the floor
# of its own file work (reading the inputs whole, writing the output durably), with
# xdelta3 (Debian's) beside it where data moved, for the size and the time; and making a
# BPS patch on an image as large whose pages share their contents at other offsets (made
# from the game's and the sample's pages), where a bank of its pieces was inserted. The
# BPS patches' sizes are printed beside the VCDIFF of `xdelta3 -e -9 -S none` (no
# secondary compression, which BPS cannot do) for the same pair, and the rate of its
# CRC-32 beside zlib's (bench/crc_rate.cpp). Then tilepatch's peak memory against 8
# times its inputs plus 16 MiB. Times tilefind on the same largest image against a 16 KiB
# dump of the PPU memory, against the floor of reading both files whole.
#
# Environment: BENCH_REPS (interleaved repetitions, default 41), BENCH_LAYOUTS (default
# "rows tables 8x16"), BENCH_DIR (where the
# scratch directory goes, default $TMPDIR or /tmp), BENCH_MICRO=0 to skip the
# microbenchmarks, BENCH_PATCH_ONLY=1 to time tilepatch (and tilefind) alone,
# BENCH_FIND_ONLY=1 to time tilefind alone.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make g++ zlib1g-dev libpng-dev libisal-dev libbenchmark-dev time
valgrind=yes
want_packages valgrind || valgrind=no
xdelta=yes
want_packages xdelta3 || xdelta=no

reps=${BENCH_REPS:-41}
read -r -a layouts <<<"${BENCH_LAYOUTS:-rows tables 8x16}"
root=$PWD
build=$root/build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILES_BUILD_TESTS=OFF \
    -DTILES_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tilegrab=$build/tilegrab
tileput=$build/tileput
tilecheck=$build/tilecheck
tilepatch=$build/tilepatch
tilefind=$build/tilefind
floor=$build/bench/floor

scratch=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/tiles-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fs_type=$(df -T "$scratch" | awk 'NR == 2 { print $2 " on " $1 }')
# Whether the programs take their code for AVX-512BW here (the flags that
# word_vectors/wide_code tests): the figures of the two builds differ.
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
# The same between two commands, either way.
beside() {
    awk -v a="$1" -v b="$2" \
        'BEGIN { d = (a - b) / 1000; printf "%.2f ms %s", d < 0 ? -d : d, d < 0 ? "less" : "more" }'
}

# With --png, on the game's image: the directories of tilegrab --png and tileput --png and
# of their floors, which do the same file work with zlib at its fastest level (drawing
# each page, deflating its rows and writing the file; reading each file, inflating it and
# replacing the ROM image durably); the total sizes of the PNG and PCX pictures; the
# command arrays. Run in $scratch/KIND-LAYOUT with the layout's options.
prepare_png() {
    png=yes
    mkdir grab-png floor-grab-png put-png floor-put-png
    for dir in grab-png floor-grab-png; do
        cp BENCH.NES "$dir/"
    done
    (cd grab-png && "$tilegrab" BENCH.NES --png "$@" >/dev/null)
    for dir in put-png floor-put-png; do
        cp BENCH.NES grab-png/*.PNG "$dir/"
    done
    (cd put-png && "$tileput" BENCH.NES "$pages" --png "$@" >/dev/null)
    cmp -s put-png/BENCH.NES BENCH.NES ||
        { echo "tileput --png changed the unedited ROM image" >&2; exit 1; }
    png_bytes=$(cat grab-png/*.PNG | wc -c)
    pcx_bytes=$(cat grab/*.PCX | wc -c)
    grab_png_cmd=("$tilegrab" BENCH.NES --png "$@")
    floor_grab_png_cmd=("$floor" grab-png BENCH.NES "$pages")
    put_png_cmd=("$tileput" BENCH.NES "$pages" --png "$@")
    floor_put_png_cmd=("$floor" put-png BENCH.NES "$pages")
}

# Sets up $scratch/$1-$2 with its ROM image, the pictures in layout $2 and one directory
# per command, so that each run finds what the one before it left; sets the command
# arrays.
prepare() {
    local kind=$1 layout=$2
    local options=()
    [ "$layout" = rows ] || options=(--layout "$layout")
    mkdir "$scratch/$kind-$layout"
    cd "$scratch/$kind-$layout"
    local source=$root/sample/SAMPLE.NES
    [ "$kind" = game ] && source=$game_rom
    "$build/bench/make_bench_rom" "$kind" "$source" BENCH.NES
    rom_size=$(stat -c %s BENCH.NES)
    pages=$(((rom_size - 16) / 8192))
    mkdir grab grab-colours grab-files floor-grab put floor-put check check-colours
    for dir in grab grab-colours grab-files floor-grab; do
        cp BENCH.NES "$dir/"
    done
    # Any bytes make a dump and a .pal file: a dump's top two bits are ignored, and a .pal
    # file of 1,536 bytes is 512 colours whatever it holds.
    head -c 16384 BENCH.NES >grab-files/PPU.BIN
    head -c 1536 BENCH.NES >grab-files/NES.PAL
    (cd grab && "$tilegrab" BENCH.NES "${options[@]}" >/dev/null)
    sizes=()
    for ((n = 1; n <= pages; n++)); do
        sizes+=("$(stat -c %s "grab/$n.PCX")")
    done
    for dir in put floor-put check; do
        cp BENCH.NES grab/*.PCX "$dir/"
    done
    (cd put && "$tileput" BENCH.NES "$pages" "${options[@]}" >/dev/null)
    cmp -s put/BENCH.NES BENCH.NES || { echo "tileput changed the unedited ROM image" >&2; exit 1; }
    (cd check && "$tilecheck" BENCH.NES "${options[@]}" >/dev/null) ||
        { echo "tilecheck found something to report in the unedited pictures" >&2; exit 1; }
    cp BENCH.NES check-colours/
    (cd check-colours && "$tilegrab" BENCH.NES --colors "0F,20,10,16" "${options[@]}" >/dev/null &&
        "$tilecheck" BENCH.NES --colors "0F,20,10,16" "${options[@]}" >/dev/null) ||
        { echo "tilecheck --colors found something to report in the unedited pictures" >&2; exit 1; }
    png=no
    [ "$kind" = game ] && prepare_png "${options[@]}"
    grab_cmd=("$tilegrab" BENCH.NES "${options[@]}")
    grab_colours_cmd=("$tilegrab" BENCH.NES --colors "0F,20,10,16" "${options[@]}")
    grab_files_cmd=("$tilegrab" BENCH.NES --colors @PPU.BIN:1 --nes-palette NES.PAL "${options[@]}")
    floor_grab_cmd=("$floor" grab BENCH.NES "${sizes[@]}")
    put_cmd=("$tileput" BENCH.NES "$pages" "${options[@]}")
    floor_put_cmd=("$floor" put BENCH.NES "$pages")
    # Every page's picture, as tileput reads them; no --fix, so nothing is written.
    check_cmd=("$tilecheck" BENCH.NES "${options[@]}")
    # The pictures in chosen colours, checked against them.
    check_colours_cmd=("$tilecheck" BENCH.NES --colors "0F,20,10,16" "${options[@]}")
    cd "$scratch"
}

measure() {
    local kind=$1 layout=$2
    prepare "$kind" "$layout"
    local here=$scratch
    scratch=$scratch/$kind-$layout
    cd "$scratch"
    local t_grab=() t_grab_colours=() t_grab_files=() t_floor_grab=() t_put=() t_floor_put=()
    local t_check=() t_check_colours=() rep
    local t_grab_png=() t_floor_grab_png=() t_put_png=() t_floor_put_png=()
    for ((rep = 0; rep < reps; rep++)); do
        # The PNG programs and their floors, in turn, the order reversed every other time.
        if [ "$png" = yes ] && ((rep % 2 == 0)); then
            t_grab_png+=("$(time_in grab-png "${grab_png_cmd[@]}")")
            t_floor_grab_png+=("$(time_in floor-grab-png "${floor_grab_png_cmd[@]}")")
            t_put_png+=("$(time_in put-png "${put_png_cmd[@]}")")
            t_floor_put_png+=("$(time_in floor-put-png "${floor_put_png_cmd[@]}")")
        elif [ "$png" = yes ]; then
            t_floor_grab_png+=("$(time_in floor-grab-png "${floor_grab_png_cmd[@]}")")
            t_grab_png+=("$(time_in grab-png "${grab_png_cmd[@]}")")
            t_floor_put_png+=("$(time_in floor-put-png "${floor_put_png_cmd[@]}")")
            t_put_png+=("$(time_in put-png "${put_png_cmd[@]}")")
        fi
        # Each pair alternates which of the two goes first; tilegrab --colors runs between
        # tilegrab and its floor, and tilecheck (both) between tileput and its floor.
        if ((rep % 2 == 0)); then
            t_grab+=("$(time_in grab "${grab_cmd[@]}")")
            t_grab_colours+=("$(time_in grab-colours "${grab_colours_cmd[@]}")")
            t_grab_files+=("$(time_in grab-files "${grab_files_cmd[@]}")")
            t_floor_grab+=("$(time_in floor-grab "${floor_grab_cmd[@]}")")
            t_put+=("$(time_in put "${put_cmd[@]}")")
            t_check+=("$(time_in check "${check_cmd[@]}")")
            t_check_colours+=("$(time_in check-colours "${check_colours_cmd[@]}")")
            t_floor_put+=("$(time_in floor-put "${floor_put_cmd[@]}")")
        else
            t_floor_grab+=("$(time_in floor-grab "${floor_grab_cmd[@]}")")
            t_grab_files+=("$(time_in grab-files "${grab_files_cmd[@]}")")
            t_grab_colours+=("$(time_in grab-colours "${grab_colours_cmd[@]}")")
            t_grab+=("$(time_in grab "${grab_cmd[@]}")")
            t_floor_put+=("$(time_in floor-put "${floor_put_cmd[@]}")")
            t_check_colours+=("$(time_in check-colours "${check_colours_cmd[@]}")")
            t_check+=("$(time_in check "${check_cmd[@]}")")
            t_put+=("$(time_in put "${put_cmd[@]}")")
        fi
    done
    scratch=$here
    cd "$scratch"
    local m_grab m_grab_colours m_grab_files m_floor_grab m_put m_floor_put m_check m_check_colours
    m_grab=$(median "${t_grab[@]}")
    m_grab_colours=$(median "${t_grab_colours[@]}")
    m_grab_files=$(median "${t_grab_files[@]}")
    m_floor_grab=$(median "${t_floor_grab[@]}")
    m_put=$(median "${t_put[@]}")
    m_floor_put=$(median "${t_floor_put[@]}")
    m_check=$(median "${t_check[@]}")
    m_check_colours=$(median "${t_check_colours[@]}")
    echo
    echo "ROM image \"$kind\" in layout $layout: $pages pages, $rom_size bytes"
    echo "  tilegrab: $(ms "$m_grab"), floor $(ms "$m_floor_grab"), ratio $(ratio "$m_grab" "$m_floor_grab"), $(above "$m_grab" "$m_floor_grab")"
    echo "  tilegrab --colors 0F,20,10,16: $(ms "$m_grab_colours"), floor $(ms "$m_floor_grab"), ratio $(ratio "$m_grab_colours" "$m_floor_grab") (goal 1.15, as tilegrab's), $(above "$m_grab_colours" "$m_floor_grab")"
    echo "  tilegrab --colors @PPU.BIN:1 --nes-palette NES.PAL (16 KiB, 1,536 bytes): $(ms "$m_grab_files"), ratio $(ratio "$m_grab_files" "$m_grab_colours") to --colors 0F,20,10,16, $(beside "$m_grab_files" "$m_grab_colours")"
    echo "  tileput:  $(ms "$m_put"), floor $(ms "$m_floor_put"), ratio $(ratio "$m_put" "$m_floor_put"), $(above "$m_put" "$m_floor_put")"
    echo "  tilecheck: $(ms "$m_check"), tileput $(ms "$m_put"), ratio $(ratio "$m_check" "$m_put")"
    echo "  tilecheck --colors 0F,20,10,16: $(ms "$m_check_colours"), ratio $(ratio "$m_check_colours" "$m_put") to tileput, $(ratio "$m_check_colours" "$m_check") to tilecheck, $(beside "$m_check_colours" "$m_check")"
    [ "$png" = yes ] || return 0
    local m_grab_png m_floor_grab_png m_put_png m_floor_put_png
    m_grab_png=$(median "${t_grab_png[@]}")
    m_floor_grab_png=$(median "${t_floor_grab_png[@]}")
    m_put_png=$(median "${t_put_png[@]}")
    m_floor_put_png=$(median "${t_floor_put_png[@]}")
    echo "  tilegrab --png: $(ms "$m_grab_png"), floor (zlib's fastest level) $(ms "$m_floor_grab_png"), ratio $(ratio "$m_grab_png" "$m_floor_grab_png") (goal 1.5), $(above "$m_grab_png" "$m_floor_grab_png")"
    echo "  tileput --png:  $(ms "$m_put_png"), floor (zlib's inflate) $(ms "$m_floor_put_png"), ratio $(ratio "$m_put_png" "$m_floor_put_png") (goal 1.5), $(above "$m_put_png" "$m_floor_put_png")"
    echo "  PNG pictures: $png_bytes bytes, PCX pictures: $pcx_bytes bytes, ratio $(ratio "$png_bytes" "$pcx_bytes")"
}

# As time_in, for a command whose status is not 0 by design (tilepatch's "the images
# differ").
time_any() {
    cd "$1"
    shift
    sync
    local start=$EPOCHREALTIME
    "$@" >/dev/null || true
    local end=$EPOCHREALTIME
    cd "$scratch"
    echo $((${end/./} - ${start/./}))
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
    cd "$scratch/$1-${layouts[-1]}"
    local budget=$((rom_size + 1048576))
    idle_rss=$(max_rss "$floor" idle)
    echo "Peak memory on \"$1\" in layout ${layouts[-1]}, budget $((budget / 1024)) KiB (ROM image + 1 MiB):"
    printf '  %-10s %12s %20s %14s\n' program "max RSS KiB" "RSS - runtime KiB" "heap peak KiB"
    memory_row tilegrab grab "${grab_cmd[@]}"
    # tilegrab with its colours from the dump and the .pal file.
    memory_row colours grab-files "${grab_files_cmd[@]}"
    memory_row tileput put "${put_cmd[@]}"
    memory_row tilecheck check "${check_cmd[@]}"
    memory_row check-col check-colours "${check_colours_cmd[@]}"
    memory_row floor-grab floor-grab "${floor_grab_cmd[@]}"
    memory_row floor-put floor-put "${floor_put_cmd[@]}"
    printf '  %-10s %12s %20s %14s\n' "runtime" "$idle_rss" "-" "$(heap_peak "$floor" idle)"
    cd "$scratch"
}

# Peak memory of tilegrab --png and tileput --png against tilegrab's and tileput's on the
# same image, budget the PCX run's plus 1 MiB.
measure_png_memory() {
    cd "$scratch/game-${layouts[-1]}"
    echo "Peak memory with --png on \"game\" in layout ${layouts[-1]}, budget the PCX run's + 1024 KiB:"
    printf '  %-15s %12s %14s %16s %18s\n' program "max RSS KiB" "heap peak KiB" "RSS above PCX" "heap above PCX"
    png_memory_row tilegrab grab-png "${grab_png_cmd[@]}" -- grab "${grab_cmd[@]}"
    png_memory_row tileput put-png "${put_png_cmd[@]}" -- put "${put_cmd[@]}"
    cd "$scratch"
}
# NAME PNG-DIR PNG-COMMAND... -- PCX-DIR PCX-COMMAND...
png_memory_row() {
    local name=$1 png_dir=$2
    shift 2
    local png_cmd=()
    while [ "$1" != -- ]; do
        png_cmd+=("$1")
        shift
    done
    local pcx_dir=$2
    shift 2
    local rss heap pcx_rss pcx_heap
    rss=$(cd "$png_dir" && max_rss "${png_cmd[@]}")
    heap=$(cd "$png_dir" && heap_peak "${png_cmd[@]}")
    pcx_rss=$(cd "$pcx_dir" && max_rss "$@")
    pcx_heap=$(cd "$pcx_dir" && heap_peak "$@")
    local heap_above=n/a
    [ "$valgrind" = yes ] && heap_above=$((heap - pcx_heap))
    printf '  %-15s %12s %14s %16s %18s\n' "$name --png" "$rss" "$heap" "$((rss - pcx_rss))" \
        "$heap_above"
}

game_rom=$build/efp/efp.nes
have_game=no
bash "$root/tools/fetch_efp.sh" "$build/efp" >/dev/null && have_game=yes
if [ "${BENCH_PATCH_ONLY:-0}" != 1 ] && [ "${BENCH_FIND_ONLY:-0}" != 1 ]; then
    for layout in "${layouts[@]}"; do
        measure art "$layout"
        measure layout "$layout"
        if [ "$have_game" = yes ]; then
            measure game "$layout"
        fi
    done
    if [ "$have_game" != yes ]; then
        echo
        echo "ROM image \"game\": not measured, tools/fetch_efp.sh could not fetch the game"
    fi
fi
# Makes the folder $1, goes into it and writes ORIG.NES there, the largest image a header
# can announce, from the pages of $2, or else of the game (or the sample); `source` is left
# set to that image.
largest_image() {
    mkdir "$1"
    cd "$1"
    source=$root/sample/SAMPLE.NES
    [ -s "$game_rom" ] && source=$game_rom
    source=${2:-$source}
    "$build/bench/make_bench_rom" largest "$source" ORIG.NES
}

# tilepatch on the largest image a header can announce. Each command and its floor run in
# turn, their order alternating; xdelta3 runs beside the making of the bank's patch.
measure_patch() {
    local dir=$scratch/patch source
    largest_image "$dir"
    "$build/bench/make_bench_rom" tiles ORIG.NES TILES.NES
    "$build/bench/make_bench_rom" bank ORIG.NES BANK.NES
    "$build/bench/make_bench_rom" shared "$source" "$root/sample/SAMPLE.NES" SHARED.NES
    "$build/bench/make_bench_rom" pieces SHARED.NES PIECES.NES
    "$tilepatch" ORIG.NES TILES.NES TILES.BPS >/dev/null
    "$tilepatch" ORIG.NES TILES.NES TILES.IPS >/dev/null
    "$tilepatch" ORIG.NES BANK.NES BANK.BPS >/dev/null
    "$tilepatch" SHARED.NES PIECES.NES PIECES.BPS >/dev/null
    local size original tiles bank
    original=$(stat -c %s ORIG.NES)
    tiles=$(stat -c %s TILES.NES)
    bank=$(stat -c %s BANK.NES)
    # name|command...|floor command...
    local names=(compare make-bps make-ips apply-bps apply-ips make-bank apply-bank make-shared)
    local -A cmd floor_cmd
    cmd[compare]="$tilepatch ORIG.NES TILES.NES"
    floor_cmd[compare]="$floor read ORIG.NES TILES.NES"
    cmd[make-bps]="$tilepatch ORIG.NES TILES.NES OUT.BPS"
    floor_cmd[make-bps]="$floor write ORIG.NES TILES.NES OUT.BPS $(stat -c %s TILES.BPS)"
    cmd[make-ips]="$tilepatch ORIG.NES TILES.NES OUT.IPS"
    floor_cmd[make-ips]="$floor write ORIG.NES TILES.NES OUT.IPS $(stat -c %s TILES.IPS)"
    cmd[apply-bps]="$tilepatch --apply TILES.BPS ORIG.NES OUT.NES"
    floor_cmd[apply-bps]="$floor write TILES.BPS ORIG.NES OUT.NES $tiles"
    cmd[apply-ips]="$tilepatch --apply TILES.IPS ORIG.NES OUT.NES"
    floor_cmd[apply-ips]="$floor write TILES.IPS ORIG.NES OUT.NES $tiles"
    cmd[make-bank]="$tilepatch ORIG.NES BANK.NES OUT.BPS"
    floor_cmd[make-bank]="$floor write ORIG.NES BANK.NES OUT.BPS $(stat -c %s BANK.BPS)"
    cmd[apply-bank]="$tilepatch --apply BANK.BPS ORIG.NES OUT.NES"
    floor_cmd[apply-bank]="$floor write BANK.BPS ORIG.NES OUT.NES $bank"
    cmd[make-shared]="$tilepatch SHARED.NES PIECES.NES OUT.BPS"
    floor_cmd[make-shared]="$floor write SHARED.NES PIECES.NES OUT.BPS $(stat -c %s PIECES.BPS)"
    local -A times floor_times
    local rep name
    local xdelta_make=() xdelta_apply=() xdelta_linear=()
    for ((rep = 0; rep < reps; rep++)); do
        for name in "${names[@]}"; do
            # Word splitting of the command strings is meant: no name holds a space.
            # shellcheck disable=SC2086
            if ((rep % 2 == 0)); then
                times[$name]+=" $(time_any "$dir" ${cmd[$name]})"
                floor_times[$name]+=" $(time_any "$dir" ${floor_cmd[$name]})"
            else
                floor_times[$name]+=" $(time_any "$dir" ${floor_cmd[$name]})"
                times[$name]+=" $(time_any "$dir" ${cmd[$name]})"
            fi
        done
        if [ "$xdelta" = yes ]; then
            xdelta_make+=("$(time_any "$dir" xdelta3 -e -f -s ORIG.NES BANK.NES BANK.VCDIFF)")
            xdelta_apply+=("$(time_any "$dir" xdelta3 -d -f -s ORIG.NES BANK.VCDIFF OUT.NES)")
            xdelta_linear+=("$(time_any "$dir" xdelta3 -e -f -N -S none -s ORIG.NES TILES.NES \
                TILES.VCDIFF)")
        fi
    done
    cd "$scratch"
    echo
    echo "tilepatch on the largest image a header announces: $((original / 1024)) KiB," \
        "$(((original - 16) / 8192)) pages; a tile edit (36 tiles on 3 pages), a bank inserted"
    echo "  patches: TILES.BPS $(stat -c %s "$dir/TILES.BPS") bytes, TILES.IPS" \
        "$(stat -c %s "$dir/TILES.IPS") bytes, BANK.BPS $(stat -c %s "$dir/BANK.BPS") bytes;" \
        "shared pages, a bank of their pieces inserted: PIECES.BPS $(stat -c %s "$dir/PIECES.BPS") bytes"
    echo "  $("$build/bench/crc_rate" "$original")"
    local goal
    for name in "${names[@]}"; do
        # shellcheck disable=SC2086
        local m f
        m=$(median ${times[$name]})
        f=$(median ${floor_times[$name]})
        case $name in
        make-bank | make-shared) goal="below 60 ms" ;;
        compare) goal=1.15 ;;
        apply-*) goal=1.20 ;;
        make-bps) goal=1.30 ;;
        *) goal=1.5 ;;
        esac
        printf '  %-10s %s, floor %s, ratio %s (goal %s), %s\n' "$name" "$(ms "$m")" \
            "$(ms "$f")" "$(ratio "$m" "$f")" "$goal" "$(above "$m" "$f")"
    done
    if [ "$xdelta" = yes ]; then
        echo "  xdelta3 -e where the bank moved: $(ms "$(median "${xdelta_make[@]}")")," \
            "$(stat -c %s "$dir/BANK.VCDIFF") bytes; xdelta3 -d: $(ms "$(median "${xdelta_apply[@]}")")"
        echo "  xdelta3 -e -N -S none on the tile edit: $(ms "$(median "${xdelta_linear[@]}")")," \
            "$(stat -c %s "$dir/TILES.VCDIFF") bytes"
        # The BPS against the VCDIFF of the best setting without secondary compression.
        local pair vcdiff
        echo "  BPS against xdelta3 -e -9 -S none (goal 1.05 at most):"
        for pair in ORIG:TILES ORIG:BANK SHARED:PIECES; do
            vcdiff=$dir/${pair#*:}.9.VCDIFF
            xdelta3 -e -f -9 -S none -s "$dir/${pair%:*}.NES" "$dir/${pair#*:}.NES" "$vcdiff"
            printf '    %-7s BPS %6d bytes, VCDIFF %6d bytes, ratio %s\n' "${pair#*:}" \
                "$(stat -c %s "$dir/${pair#*:}.BPS")" "$(stat -c %s "$vcdiff")" \
                "$(ratio "$(stat -c %s "$dir/${pair#*:}.BPS")" "$(stat -c %s "$vcdiff")")"
        done
    else
        echo "  xdelta3 could not be installed: no comparison"
    fi
    local budget=$(((original + bank) * 8 + 16 * 1048576))
    echo "  Peak memory, budget $((budget / 1024)) KiB (8 x the inputs + 16 MiB): max RSS" \
        "$(cd "$dir" && max_rss "$tilepatch" ORIG.NES BANK.NES OUT.BPS) KiB making BANK.BPS," \
        "$(cd "$dir" && max_rss "$tilepatch" --apply BANK.BPS ORIG.NES OUT.NES) KiB applying it"
}

# tilefind on the largest image a header can announce, made from the sample's pages (the
# game has too few tiles to fill a dump), against a dump of the whole PPU memory (16 KiB)
# whose pattern tables hold 4 KiB of a CHR page 8 bytes off the tile grid and 4 KiB of a
# program page on it: every 16-byte window of the image looked up once. Against the floor
# of reading both files whole.
measure_find() {
    local dir=$scratch/find source
    largest_image "$dir" "$root/sample/SAMPLE.NES"
    {
        dd if=ORIG.NES iflag=skip_bytes,count_bytes skip=$((16 + 4 * 8192 + 8)) count=4096 status=none
        dd if=ORIG.NES iflag=skip_bytes,count_bytes skip=16 count=4096 status=none
        dd if=/dev/zero bs=8192 count=1 status=none
    } >PPU.BIN
    "$tilefind" ORIG.NES PPU.BIN >REPORT.TXT || true
    cd "$scratch"
    local t_find=() t_floor=() rep
    for ((rep = 0; rep < reps; rep++)); do
        if ((rep % 2 == 0)); then
            t_find+=("$(time_any "$dir" "$tilefind" ORIG.NES PPU.BIN)")
            t_floor+=("$(time_any "$dir" "$floor" read ORIG.NES PPU.BIN)")
        else
            t_floor+=("$(time_any "$dir" "$floor" read ORIG.NES PPU.BIN)")
            t_find+=("$(time_any "$dir" "$tilefind" ORIG.NES PPU.BIN)")
        fi
    done
    local m f
    m=$(median "${t_find[@]}")
    f=$(median "${t_floor[@]}")
    echo
    echo "tilefind on the largest image a header announces, of the sample's pages: $(($(stat -c %s "$dir/ORIG.NES") / 1024))" \
        "KiB, against a 16 KiB dump; $(grep -c '^PPU ' "$dir/REPORT.TXT") lines of runs and ranges;" \
        "$(tail -n 1 "$dir/REPORT.TXT")"
    printf '  %-10s %s, floor %s, ratio %s (goal 8), %s\n' find "$(ms "$m")" "$(ms "$f")" \
        "$(ratio "$m" "$f")" "$(above "$m" "$f")"
}

if [ "${BENCH_FIND_ONLY:-0}" = 1 ]; then
    measure_find
    exit 0
fi
measure_patch
measure_find
[ "${BENCH_PATCH_ONLY:-0}" = 1 ] && exit 0
echo
measure_memory layout
if [ "$have_game" = yes ]; then
    echo
    measure_png_memory
fi

if [ "${BENCH_MICRO:-1}" != 0 ]; then
    echo
    "$build/bench/microbenchmarks" --benchmark_min_time=0.5
fi
