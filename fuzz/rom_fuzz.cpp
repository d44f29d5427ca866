// Feeds arbitrary ROM images to the header checks, the page count and both page
// conversions, holding each to the plain model (the packing also in a layout, with the
// guard's counts); a page drawn and packed back is the same.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "conversions/conversions.hpp"
#include "fuzz/all_paths.hpp"
#include "fuzz/harness.hpp"
#include "rom_image/rom_image.hpp"
#include "tests/model/constants.hpp"
#include "tests/model/tile_layouts.hpp"
#include "tests/model/tile_sheet.hpp"

namespace {

using model::sheet_height;
using model::sheet_width;

// Set from FUZZ_ALL_PATHS (fuzz/all_paths.hpp).
bool all_paths = false;

// Page n of the image, where the model places it.
std::size_t page_start(std::uint32_t n) {
    return model::rom_header_size + (n - 1) * model::page_size;
}

std::span<const std::uint8_t, page_size> page_of(std::span<const std::uint8_t> image,
                                                 std::uint32_t n) {
    return image.subspan(page_start(n)).first<model::page_size>();
}

std::span<std::uint8_t, page_size> page_of(std::span<std::uint8_t> image, std::uint32_t n) {
    return image.subspan(page_start(n)).first<model::page_size>();
}

void check_header(std::span<const std::uint8_t> image) {
    const bool magic = image.size() >= 4 && image[0] == 0x4E && image[1] == 0x45 &&
                       image[2] == 0x53 && image[3] == 0x1A;
    check(check_magic(image) == (magic ? rom_refusal::none : rom_refusal::not_nes));

    header_values header;
    const std::uint8_t prg = image.size() > 4 ? image[4] : 0;
    const std::uint8_t chr = image.size() > 5 ? image[5] : 0;
    const bool prg_fits = prg >= 1 && prg <= 32;
    check(check_prg(image, header) == (prg_fits ? rom_refusal::none : rom_refusal::bad_prg));
    check(header.prgmul == prg && header.chrmul == chr);
    if (!prg_fits) {
        return;
    }
    const std::uint64_t announced = std::uint64_t{prg} * 16384 + std::uint64_t{chr} * 8192;
    check(header.prgsize == prg * 16384U && header.chrsize == chr * 8192U);
    check(check_rom_size(image.size(), header) ==
          (image.size() < announced ? rom_refusal::bad_size : rom_refusal::none));
    // Sizes near the bound, whatever the image's own length.
    for (const std::uint64_t size : {announced - 1, announced, announced + 1}) {
        check(check_rom_size(size, header) ==
              (size < announced ? rom_refusal::bad_size : rom_refusal::none));
    }
}

// A picture that holds other data than a page, made once; each input starts from a copy.
const std::vector<std::uint8_t>& other_picture() {
    static const std::vector<std::uint8_t> picture = [] {
        std::vector<std::uint8_t> bytes(raw_picture_size);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
        }
        return bytes;
    }();
    return picture;
}

// A copy of the image with page n scrambled, of the image's own length so that a write
// past its end is caught.
std::vector<std::uint8_t> scrambled(std::span<const std::uint8_t> image, std::uint32_t n) {
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    for (std::uint8_t& byte : page_of(std::span(copy), n)) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return copy;
}

// Draws page n into a picture that holds other data and compares it with the model's
// drawing, every byte of the picture; packs it back into a scrambled copy of the image and
// checks that only page n changed, back to itself.
void check_page(std::span<const std::uint8_t> image, std::uint32_t n) {
    // Pictures are always of one size, so one buffer each serves every input.
    static std::vector<std::uint8_t> picture(raw_picture_size);
    static std::vector<std::uint8_t> expected(raw_picture_size);
    // Assignments of equal sizes: one copy of the bytes each, no allocation.
    picture = other_picture();
    expected = other_picture();
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            expected[y * picture_width + x] = model::value_in(image, static_cast<int>(n), x, y);
        }
    }
    page_to_picture(image, n, picture);
    check(picture == expected);
    std::vector<std::uint8_t> copy = scrambled(image, n);
    picture_to_page(picture, n, copy);
    check(std::ranges::equal(copy, image));

    if (all_paths) {
        for (const conversions& set : runnable_conversions()) {
            picture = other_picture();
            set.draw_sheet(page_of(image, n), picture);
            check(picture == expected);
            copy = scrambled(image, n);
            set.pack_sheet(picture, page_of(std::span(copy), n));
            check(std::ranges::equal(copy, image));
        }
    }
}

// Packs a picture of arbitrary pixel values, values 4 to 255 among them, into page n.
void check_packing(std::span<const std::uint8_t> image, std::uint32_t n) {
    static std::vector<std::uint8_t> picture(raw_picture_size);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = image[(i * 31 + n) % image.size()];
    }
    std::vector<std::uint8_t> packed(image.begin(), image.end());
    std::vector<std::uint8_t> expected = packed;
    picture_to_page(picture, n, packed);
    model::pack_page(picture, static_cast<int>(n), expected);
    check(packed == expected);

    // In a layout the page chooses, with the guard's counts: the given layout's count is
    // the tiles that changed.
    const model::layout l = model::layouts.at(n % model::layouts.size());
    std::vector<std::uint8_t> in_layout(image.begin(), image.end());
    const tile_layout layout = *layout_named(model::name_of(l));
    const layout_changes changes = picture_to_page_counting(picture, n, in_layout, layout);
    check(in_layout == model::with_picture_in(l, model::bytes(image.begin(), image.end()),
                                              static_cast<int>(n), picture));
    std::uint32_t changed = 0;
    for (std::size_t at = page_start(n); at < page_start(n) + model::page_size;
         at += model::tile_bytes) {
        changed +=
            std::equal(in_layout.begin() + static_cast<std::ptrdiff_t>(at),
                       in_layout.begin() + static_cast<std::ptrdiff_t>(at + model::tile_bytes),
                       image.begin() + static_cast<std::ptrdiff_t>(at))
                ? 0U
                : 1U;
    }
    check(changes.at(static_cast<std::size_t>(layout)) == changed);

    if (all_paths) {
        for (const conversions& set : runnable_conversions()) {
            std::ranges::copy(image, packed.begin());
            set.pack_sheet(picture, page_of(std::span(packed), n));
            check(packed == expected);
        }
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
    const std::span<const std::uint8_t> image(data, size);
    check_header(image);

    const std::uint32_t pages = page_count(image.size());
    const std::uint64_t whole =
        image.size() < header_size + page_size ? 0 : (image.size() - header_size) / page_size;
    check(pages == whole);
    // Sizes whose count the image itself cannot reach.
    check(page_count(header_size + 128 * page_size) == 128);
    check(page_count(header_size + page_size - 1) == 0);
    // One page per input, chosen by the last byte: the conversions do the same for every
    // page but its place, so converting all of a long image's pages adds no path.
    if (pages > 0) {
        const std::uint32_t n = 1 + image[image.size() - 1] % pages;
        check_page(image, n);
        check_packing(image, n);
    }
    return 0;
}
