// The tile sheet of a page, worked out here apart from the programs' code: where each
// pixel keeps its two bits, the picture that tilegrab writes, edits drawn into it and the
// tiles in which two ROM images differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "test_images.hpp"
#include "test_support.hpp"

namespace tile_sheet {

using bytes = std::vector<std::uint8_t>;
using picture = std::vector<std::uint8_t>;  // 320 x 200 values, row-major

inline constexpr std::size_t tile_size = 8;
inline constexpr std::size_t sheet_tiles = 512;

inline std::size_t page_start(int page) {
    return test_header_size + static_cast<std::size_t>(page - 1) * test_page_size;
}

inline int page_count(const bytes& rom) {
    return static_cast<int>((rom.size() - test_header_size) / test_page_size);
}

inline bool in_sheet(std::size_t x, std::size_t y) {
    return x < sheet_width && y < sheet_height;
}

inline std::size_t tile_of(std::size_t x, std::size_t y) {
    return (y / tile_size) * tiles_per_row + x / tile_size;
}

struct bit_place {
    std::size_t plane0;  // offset in the ROM image; plane 1 lies plane_distance further
    std::uint8_t mask;
};

// Where the pixel (x, y) of the tile sheet of `page` keeps its two bits.
inline bit_place place_of(int page, std::size_t x, std::size_t y) {
    return {page_start(page) + tile_of(x, y) * tile_bytes + y % tile_size,
            static_cast<std::uint8_t>(0x80U >> (x % tile_size))};
}

inline std::uint8_t value_in(const bytes& rom, int page, std::size_t x, std::size_t y) {
    const bit_place at = place_of(page, x, y);
    const int low = (rom[at.plane0] & at.mask) != 0 ? 1 : 0;
    const int high = (rom[at.plane0 + plane_distance] & at.mask) != 0 ? 2 : 0;
    return static_cast<std::uint8_t>(low + high);
}

inline void set_value(bytes& rom, int page, std::size_t x, std::size_t y, std::uint8_t value) {
    const bit_place at = place_of(page, x, y);
    const auto set_bit = [&](std::size_t offset, bool on) {
        rom[offset] =
            static_cast<std::uint8_t>(on ? rom[offset] | at.mask : rom[offset] & ~at.mask);
    };
    set_bit(at.plane0, (value & 1U) != 0);
    set_bit(at.plane0 + plane_distance, (value & 2U) != 0);
}

// The picture that tilegrab writes for `page`: the tile sheet at the top left, 0 elsewhere.
inline picture picture_of(const bytes& rom, int page) {
    picture pixels(width * height, 0);
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            pixels[y * width + x] = value_in(rom, page, x, y);
        }
    }
    return pixels;
}

// The ROM image with the tile sheet of `page` taken from `pixels` as tileput takes it:
// values above 3 count as 0, pixels outside the sheet belong to no page.
inline bytes with_picture(bytes rom, int page, const picture& pixels) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            const std::uint8_t value = pixels[y * width + x];
            set_value(rom, page, x, y, value < 4 ? value : std::uint8_t{0});
        }
    }
    return rom;
}

// A one-pixel line, horizontal or vertical, both ends included, in a tile value.
struct line {
    std::size_t x0, y0, x1, y1;
    std::uint8_t value;
};

// "x0,y0,x1,y1,value ...", as the interop drivers take the lines.
inline std::string lines_argument(std::span<const line> lines) {
    std::ostringstream text;
    for (const line& l : lines) {
        if (&l != lines.data()) {
            text << ' ';
        }
        text << l.x0 << ',' << l.y0 << ',' << l.x1 << ',' << l.y1 << ',' << int{l.value};
    }
    return text.str();
}

template <typename Visit>
void for_each_pixel(const line& l, Visit visit) {
    for (std::size_t y = l.y0; y <= l.y1; ++y) {
        for (std::size_t x = l.x0; x <= l.x1; ++x) {
            visit(x, y);
        }
    }
}

// The picture with the lines drawn in, in their order: the last one wins where two cross.
inline picture with_lines(picture pixels, std::span<const line> lines) {
    for (const line& l : lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) { pixels[y * width + x] = l.value; });
    }
    return pixels;
}

// The ROM image with the lines' pixels set in the tile sheet of `page`, straight into
// the tiles' bits; pixels outside the sheet belong to no page.
inline bytes with_lines(bytes rom, int page, std::span<const line> lines) {
    for (const line& l : lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) {
            if (in_sheet(x, y)) {
                set_value(rom, page, x, y, l.value);
            }
        });
    }
    return rom;
}

// The tiles of `page` whose 16 bytes differ between the two images, in order.
inline std::vector<std::uint16_t> changed_tiles(const bytes& before, const bytes& after, int page) {
    std::vector<std::uint16_t> tiles;
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        const std::size_t start = page_start(page) + tile * tile_bytes;
        for (std::size_t i = start; i < start + tile_bytes; ++i) {
            if (before[i] != after[i]) {
                tiles.push_back(static_cast<std::uint16_t>(tile));
                break;
            }
        }
    }
    return tiles;
}

// The byte ranges in which two images of one length differ, for failure messages.
inline std::string differences(const bytes& expected, const bytes& actual) {
    if (expected.size() != actual.size()) {
        return "lengths " + std::to_string(expected.size()) + " and " +
               std::to_string(actual.size());
    }
    std::ostringstream text;
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 20; ++i) {
        if (expected[i] != actual[i]) {
            const std::size_t in_page = (i - test_header_size) % test_page_size;
            text << "byte " << i << " (page " << (i - test_header_size) / test_page_size + 1
                 << ", tile " << in_page / tile_bytes << ") expected " << int{expected[i]}
                 << " got " << int{actual[i]} << "\n";
            ++shown;
        }
    }
    return text.str();
}

}  // namespace tile_sheet
