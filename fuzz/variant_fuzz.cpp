// Feeds arbitrary bytes to the reader of the PCX variants and holds it to the plain model:
// the same status, layout, palette and its source, values and colours, for every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pcx_picture/pcx_variants.hpp"
#include "tests/model/pcx_variant_model.hpp"

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands every input over in a heap block of exactly its length, so a read
    // past its end is caught as it is.
    const std::span<const std::uint8_t> file(data, size);

    pcx_colours picture;
    picture.values.assign(3, 7);  // left from an earlier reading, to be cleared
    const pcx_read_status status = read_pcx_colours(file, picture);

    // The model's picture and its scratch rows keep their memory from input to input.
    static pcx_colours expected;
    static variant_model::scratch rows;
    check(status == variant_model::read(file, expected, rows));
    check(picture.layout == expected.layout);
    check(picture.palette_source == expected.palette_source);
    check(picture.palette == expected.palette);
    check(picture.values == expected.values);
    check(picture.rgb == expected.rgb);

    pcx_layout layout;
    const bool whole_header = read_pcx_layout(file, layout);
    check(whole_header == (status != pcx_read_status::short_header));
    check(!whole_header || layout == picture.layout);
    return 0;
}
