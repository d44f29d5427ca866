// Feeds arbitrary bytes to the reader of the PCX variants and holds it to the plain model:
// the same status, layout, palette and its source, values and colours, for every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz/harness.hpp"
#include "pcx_picture/pcx_variants.hpp"
#include "tests/model/pcx_variant_model.hpp"

namespace {

// Junk in every field of the picture, as if from an earlier reading of another file.
void leave_junk(pcx_colours& picture) {
    constexpr std::uint8_t junk = 7;
    picture.layout = {junk, junk, junk, junk, junk, junk, junk};
    picture.palette_source = pcx_palette_source::direct;
    picture.palette.fill(junk);
    picture.values.assign(3, junk);
    picture.rgb.assign(3, junk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands every input over in a heap block of exactly its length, so a read
    // past its end is caught as it is.
    const std::span<const std::uint8_t> file(data, size);

    // Both pictures and the model's scratch room keep their memory from input to input.
    // The reader's picture is left holding junk, besides what the last input left in it,
    // for the reading to clear.
    static pcx_colours picture;
    leave_junk(picture);
    const pcx_read_status status = read_pcx_colours(file, picture);

    static pcx_colours expected;
    static variant_model::scratch room;
    check(status == variant_model::read(file, expected, room));
    check(picture.layout == expected.layout);
    check(picture.palette_source == expected.palette_source);
    check(picture.palette == expected.palette);
    check(picture.values == expected.values);
    check(picture.rgb == expected.rgb);

    pcx_layout layout;
    const bool whole_header = read_pcx_layout(file, layout) == 0;
    check(whole_header == (status != pcx_read_status::short_header));
    check(!whole_header || layout == picture.layout);
    return 0;
}
