// Feeds arbitrary ROM images to the header checks, the page count and both page
// conversions, holding each to the plain model; a page drawn and packed back is the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "rom_image/rom_image.hpp"
#include "tests/model/constants.hpp"
#include "tests/model/tile_sheet.hpp"

namespace {

using model::sheet_height;
using model::sheet_width;
// Pages converted per input; the number is taken from the input's last byte.
constexpr std::size_t pages_per_input = 1;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool in_sheet(std::size_t i) {
    return i < picture_pixels && i % picture_width < sheet_width &&
           i / picture_width < sheet_height;
}

void check_header(std::span<const std::uint8_t> image) {
    const bool magic = image.size() >= 4 && image[0] == 0x4E && image[1] == 0x45 &&
                       image[2] == 0x53 && image[3] == 0x1A;
    check(check_magic(image) == (magic ? 0 : 1));

    header_values header;
    const std::uint8_t prg = image.size() > 4 ? image[4] : 0;
    const std::uint8_t chr = image.size() > 5 ? image[5] : 0;
    const bool prg_fits = prg >= 1 && prg <= 32;
    check(check_prg(image, header) == (prg_fits ? 0 : 1));
    check(header.prgmul == prg && header.chrmul == chr);
    if (!prg_fits) {
        return;
    }
    const std::uint64_t announced = std::uint64_t{prg} * 16384 + std::uint64_t{chr} * 8192;
    check(header.prgsize == prg * 16384U && header.chrsize == chr * 8192U);
    check(check_rom_size(image.size(), header) == (image.size() < announced ? 1 : 0));
    // Sizes near the bound, whatever the image's own length.
    for (const std::uint64_t size : {announced - 1, announced, announced + 1}) {
        check(check_rom_size(size, header) == (size < announced ? 1 : 0));
    }
}

// Draws page n into a picture that holds other data, checks every pixel, packs it back
// into a scrambled copy of the image and checks that only page n changed, back to itself.
void check_page(std::span<const std::uint8_t> image, std::uint32_t n) {
    std::vector<std::uint8_t> picture(raw_picture_size);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    const std::vector<std::uint8_t> before = picture;
    page_to_picture(image, n, picture);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const std::uint8_t expected =
            in_sheet(i)
                ? model::value_in(image, static_cast<int>(n), i % picture_width, i / picture_width)
                : before[i];
        check(picture[i] == expected);
    }

    std::vector<std::uint8_t> copy(image.begin(), image.end());
    const std::size_t start = header_size + (n - 1) * page_size;
    for (std::size_t i = start; i < start + page_size; ++i) {
        copy[i] = static_cast<std::uint8_t>(~copy[i]);
    }
    picture_to_page(picture, n, copy);
    check(std::equal(copy.begin(), copy.end(), image.begin(), image.end()));
}

// Packs a picture of arbitrary pixel values, values 4 to 255 among them, into page n.
void check_packing(std::span<const std::uint8_t> image, std::uint32_t n) {
    std::vector<std::uint8_t> picture(raw_picture_size);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = image[(i * 31 + n) % image.size()];
    }
    std::vector<std::uint8_t> packed(image.begin(), image.end());
    std::vector<std::uint8_t> expected = packed;
    picture_to_page(picture, n, packed);
    model::pack_page(picture, static_cast<int>(n), expected);
    check(packed == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> image(data, data + size);
    check_header(image);

    const std::uint32_t pages = page_count(image.size());
    const std::uint64_t whole =
        image.size() < header_size + page_size ? 0 : (image.size() - header_size) / page_size;
    check(pages == whole);
    // Sizes whose count the image itself cannot reach.
    check(page_count(header_size + 128 * page_size) == 128);
    check(page_count(header_size + page_size - 1) == 0);
    for (std::size_t k = 0; k < pages_per_input && pages > 0; ++k) {
        const std::uint32_t n = 1 + image[image.size() - 1 - k] % pages;
        check_page(image, n);
        check_packing(image, n);
    }
    return 0;
}
