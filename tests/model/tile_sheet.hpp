// The tile sheet of a page, worked out here apart from the programs' code: where each
// pixel keeps its two bits, the picture that tilegrab draws, the page that tileput packs,
// edits drawn into either and the tiles in which two ROM images differ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "constants.hpp"

namespace model {

using bytes = std::vector<std::uint8_t>;
using picture = std::vector<std::uint8_t>;  // 320 x 200 values, row-major

inline std::size_t page_start(int page) {
    return rom_header_size + static_cast<std::size_t>(page - 1) * page_size;
}

inline int page_count(std::span<const std::uint8_t> rom) {
    return static_cast<int>((rom.size() - rom_header_size) / page_size);
}

inline bool in_sheet(std::size_t x, std::size_t y) {
    return x < sheet_width && y < sheet_height;
}

inline std::size_t tile_of(std::size_t x, std::size_t y) {
    return (y / tile_side) * tiles_per_row + x / tile_side;
}

struct bit_place {
    std::size_t plane0;  // offset of the pixel's plane 0 byte; plane 1 lies plane_distance further
    std::uint8_t mask;
};

// Where the pixel (x, y) of a tile sheet keeps its two bits in the 8 KiB of its page.
inline bit_place place_in_page(std::size_t x, std::size_t y) {
    return {tile_of(x, y) * tile_bytes + y % tile_side,
            static_cast<std::uint8_t>(0x80U >> (x % tile_side))};
}

// ... and in the ROM image, for the tile sheet of `page`.
inline bit_place place_of(int page, std::size_t x, std::size_t y) {
    bit_place at = place_in_page(x, y);
    at.plane0 += page_start(page);
    return at;
}

inline std::uint8_t value_at(std::span<const std::uint8_t> data, bit_place at) {
    const int low = (data[at.plane0] & at.mask) != 0 ? 1 : 0;
    const int high = (data[at.plane0 + plane_distance] & at.mask) != 0 ? 2 : 0;
    return static_cast<std::uint8_t>(low + high);
}

// Sets the bit of `mask` in data[offset] when `on`, else clears it.
inline void set_bit(std::span<std::uint8_t> data, std::size_t offset, std::uint8_t mask, bool on) {
    data[offset] = static_cast<std::uint8_t>(on ? data[offset] | mask : data[offset] & ~mask);
}

// Sets the two bits at `at` to the value 0 to 3.
inline void set_bits(std::span<std::uint8_t> data, bit_place at, std::uint8_t value) {
    set_bit(data, at.plane0, at.mask, (value & 1U) != 0);
    set_bit(data, at.plane0 + plane_distance, at.mask, (value & 2U) != 0);
}

inline std::uint8_t value_in(std::span<const std::uint8_t> rom, int page, std::size_t x,
                             std::size_t y) {
    return value_at(rom, place_of(page, x, y));
}

inline void set_value(std::span<std::uint8_t> rom, int page, std::size_t x, std::size_t y,
                      std::uint8_t value) {
    set_bits(rom, place_of(page, x, y), value);
}

// The picture that tilegrab writes for `page`: the tile sheet at the top left, 0 elsewhere.
inline picture picture_of(std::span<const std::uint8_t> rom, int page) {
    picture drawn(pixel_count, 0);
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            drawn[y * width + x] = value_in(rom, page, x, y);
        }
    }
    return drawn;
}

// Packs the tile sheet of `drawn` into `page` of `rom` as tileput packs it: values above
// 3 count as 0, pixels outside the sheet belong to no page.
inline void pack_page(std::span<const std::uint8_t> drawn, int page, std::span<std::uint8_t> rom) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            const std::uint8_t value = drawn[y * width + x];
            set_value(rom, page, x, y, value < 4 ? value : std::uint8_t{0});
        }
    }
}

// The ROM image with the tile sheet of `page` taken from `drawn`, as pack_page takes it.
inline bytes with_picture(bytes rom, int page, std::span<const std::uint8_t> drawn) {
    pack_page(drawn, page, rom);
    return rom;
}

// The 8 KiB of `page`.
inline bytes page_bytes(std::span<const std::uint8_t> rom, int page) {
    const auto start = rom.begin() + static_cast<std::ptrdiff_t>(page_start(page));
    return {start, start + static_cast<std::ptrdiff_t>(page_size)};
}

// The ROM image with `page` replaced by the 8 KiB of `bytes_of_page`.
inline bytes with_page(bytes rom, int page, std::span<const std::uint8_t> bytes_of_page) {
    std::ranges::copy(bytes_of_page, rom.begin() + static_cast<std::ptrdiff_t>(page_start(page)));
    return rom;
}

// The page that a picture's tile sheet packs into, alone.
inline bytes packed_page(std::span<const std::uint8_t> drawn) {
    bytes rom(rom_header_size + page_size, 0);
    pack_page(drawn, 1, rom);
    return page_bytes(rom, 1);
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
inline picture with_lines(picture drawn, std::span<const line> lines) {
    for (const line& l : lines) {
        for_each_pixel(l, [&](std::size_t x, std::size_t y) { drawn[y * width + x] = l.value; });
    }
    return drawn;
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
inline std::vector<std::uint16_t> changed_tiles(std::span<const std::uint8_t> before,
                                                std::span<const std::uint8_t> after, int page) {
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
inline std::string differences(std::span<const std::uint8_t> expected,
                               std::span<const std::uint8_t> actual) {
    if (expected.size() != actual.size()) {
        return "lengths " + std::to_string(expected.size()) + " and " +
               std::to_string(actual.size());
    }
    std::ostringstream text;
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 20; ++i) {
        if (expected[i] != actual[i]) {
            const std::size_t in_page = (i - rom_header_size) % page_size;
            text << "byte " << i << " (page " << (i - rom_header_size) / page_size + 1 << ", tile "
                 << in_page / tile_bytes << ") expected " << int{expected[i]} << " got "
                 << int{actual[i]} << "\n";
            ++shown;
        }
    }
    return text.str();
}

}  // namespace model
