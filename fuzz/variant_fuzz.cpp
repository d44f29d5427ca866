// Feeds arbitrary bytes to the reader of the PCX variants and holds it to the plain model:
// the same status, layout, palette and its source, values and colours, for every input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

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
    // A copy of exactly the input's length, so that a read past its end is caught.
    const std::vector<std::uint8_t> file(data, data + size);

    pcx_colours picture;
    picture.values.assign(3, 7);  // left from an earlier reading, to be cleared
    const pcx_read_status status = read_pcx_colours(file, picture);

    pcx_colours expected;
    check(status == variant_model::read(file, expected));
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
