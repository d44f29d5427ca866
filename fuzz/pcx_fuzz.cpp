// Feeds arbitrary bytes to the PCX reader and holds it to the plain model: the same
// outcome, the same message, the same pixels, and no byte of the picture touched by a
// refused header.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "conversions/conversions.hpp"
#include "fuzz/all_paths.hpp"
#include "fuzz/harness.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "picture_geometry/picture_geometry.hpp"
#include "tests/model/pcx_decoder.hpp"

namespace {

// Set from FUZZ_ALL_PATHS (fuzz/all_paths.hpp).
bool all_paths = false;

// The image data of a file whose header passed, decoded again by another set of the
// conversions: 0 exactly for a file the reader loads, and then the same pixels.
void check_decoder(const conversions& set, std::span<const std::uint8_t> bytes, bool loaded,
                   const std::vector<std::uint8_t>& expected) {
    const int bytes_per_line =
        bytes[model::bytes_per_line_at] | (bytes[model::bytes_per_line_at + 1] << 8);
    static std::vector<std::uint8_t> picture(raw_picture_size);
    picture = previous_picture();
    std::size_t taken = 0;
    const bool whole = set.decode_image(bytes.subspan(model::pcx_header_bytes), bytes_per_line,
                                        picture, taken) == 0;
    check(whole == loaded);
    check(picture.back() == previous_picture().back());
    if (whole) {
        check(picture == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    all_paths = every_path_wanted();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands every input over in a heap block of exactly its length, so a read
    // past its end is caught as it is.
    const std::span<const std::uint8_t> bytes(data, size);

    const std::vector<std::uint8_t>& before = previous_picture();
    static std::vector<std::uint8_t> picture(raw_picture_size);
    static std::vector<std::uint8_t> expected(raw_picture_size);
    // Assignments of equal sizes: one copy of the bytes each, no allocation.
    picture = before;
    expected = before;
    const pcx_refusal refusal = read_pcx_values(bytes, picture);
    const model::outcome outcome = model::load(bytes, expected);
    check((refusal == pcx_refusal::none) == (outcome == model::outcome::loaded));
    check(outcome == model::outcome::loaded ||
          std::string_view(refusal_message(refusal)) == model::reason(outcome));
    // The byte behind the pixels is never touched.
    check(picture.back() == before.back());
    const bool loaded = outcome == model::outcome::loaded;
    if (loaded || model::refused_in_header(outcome)) {
        check(picture == expected);
    }
    // With FUZZ_ALL_PATHS set, the decoders the reader does not take here too: the plain
    // one, which a build without the fast paths takes, the one for processors without
    // SSE2, a word at a time, and the one for processors without AVX-512BW.
    if (all_paths && !model::refused_in_header(outcome) && size >= model::pcx_header_bytes) {
        for (const conversions& set : runnable_conversions()) {
            check_decoder(set, bytes, loaded, expected);
        }
    }
    return 0;
}
