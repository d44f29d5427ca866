// Whether a fuzz target also holds to the model the paths that this build does not take:
// the plain code beside the fast paths, and the fast paths of processors without SSE2.
// They cost as much again as the path taken, so they are asked for with FUZZ_ALL_PATHS=1
// (tools/fuzz_coverage.sh does, over the corpus), not while fuzzing.
#pragma once

#include <cstdlib>
#include <string_view>

inline bool every_path_wanted() {
    const char* wanted = std::getenv("FUZZ_ALL_PATHS");
    return wanted != nullptr && std::string_view(wanted) == "1";
}
