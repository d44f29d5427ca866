#!/usr/bin/env bash
# Which lines and branches of rom_image/, pcx_picture/ and word_vectors/ the fuzz corpus
# reaches: builds the fuzz targets with clang's source-based coverage (in
# build/fuzz-coverage), runs each once over its corpus (build/fuzz/corpus/<target>, grown
# by tools/fuzz.sh) and its seeds, with every path of the code held to the models
# (FUZZ_ALL_PATHS, fuzz/all_paths.hpp), and prints a table per file, then every branch
# that no input took, by file and line.
# The annotated sources are in build/fuzz-coverage/coverage.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
need_packages cmake make clang-14 libclang-rt-14-dev llvm-14 zlib1g-dev libpng-dev libisal-dev

build=build/fuzz-coverage
targets=(pcx_fuzz rom_fuzz variant_fuzz)
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILES_FUZZ=ON -DTILES_FUZZ_COVERAGE=ON -DTILES_BUILD_TESTS=OFF -DTILES_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" make_fuzz_seeds >/dev/null

seeds=$build/seeds
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
# Built with coverage too: its counts go beside the targets', not into the directory.
LLVM_PROFILE_FILE="$build/make_fuzz_seeds.profraw" "$build/fuzz/make_fuzz_seeds" \
    "$seeds/pcx" "$seeds/rom" "$seeds/variant" "$seeds/patch"
objects=()
for target in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$target
    mkdir -p "$corpus"
    # -runs=0: every input of the directories once, and no fuzzing; no -max_len, so that
    # each is run whole. FUZZ_ALL_PATHS: the plain code and the fast paths of processors
    # without SSE2 are held to the models too, beside the paths the programs take.
    FUZZ_ALL_PATHS=1 LLVM_PROFILE_FILE="$build/profiles/$target.profraw" \
        "$build/fuzz/$target" -runs=0 \
        -timeout=10 -rss_limit_mb=2048 "$corpus" "$seeds/${target%_fuzz}" \
        >"$build/$target.log" 2>&1 || {
        tail -n 20 "$build/$target.log"
        echo "$target failed on its corpus"
        exit 1
    }
    echo "$target: $(find "$corpus" -type f | wc -l) corpus files and the seeds run"
    # The first binary is named as it is, the others after -object.
    if [ "${#objects[@]}" -gt 0 ]; then
        objects+=(-object)
    fi
    objects+=("$build/fuzz/$target")
done
llvm-profdata-14 merge -sparse "$build"/profiles/*.profraw -o "$build/fuzz.profdata"

sources=("$PWD/rom_image" "$PWD/pcx_picture" "$PWD/word_vectors")
# The three targets each define LLVMFuzzerTestOneInput, whose counts cannot be merged;
# llvm-cov warns of them, and the sources shown are not concerned.
llvm-cov-14 report -instr-profile="$build/fuzz.profdata" "${objects[@]}" \
    -show-region-summary=false "${sources[@]}" 2>/dev/null | sed "s|$PWD/||"

# The annotated sources list each branch with the times it went either way, once for
# each instantiation of a template: a branch counts as taken if any of them took it.
llvm-cov-14 show -instr-profile="$build/fuzz.profdata" "${objects[@]}" -show-branches=count \
    "${sources[@]}" >"$build/coverage.txt" 2>/dev/null
echo
echo "Branches no input took, by file, line and column (the writer, pcx_picture/fast/encoder.cpp"
echo "and the writing half of pcx_picture.cpp, is no fuzz target's; the rest say beside them why):"
awk -v root="$PWD/" '
    /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(root, "", file) }
    /Branch \([0-9]+:[0-9]+\): \[True: / {
        split($0, at, /[(:)]/)
        match($0, /True: [^,]+/); when_true = substr($0, RSTART + 6, RLENGTH - 6)
        match($0, /False: [^\]]+/); when_false = substr($0, RSTART + 7, RLENGTH - 7)
        place = file ":" at[2] ":" at[3]
        seen[place] = 1
        if (when_true != "0") taken_true[place] = 1
        if (when_false != "0") taken_false[place] = 1
    }
    END {
        for (place in seen) {
            if (!taken_true[place] && !taken_false[place]) print "  " place ": never reached"
            else if (!taken_true[place]) print "  " place ": never true"
            else if (!taken_false[place]) print "  " place ": never false"
        }
    }
' "$build/coverage.txt" | sort -t: -k1,1 -k2,2n -k3,3n
