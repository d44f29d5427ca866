// Pages for the benchmarks: those of the project's sample ROM image, or, where that file
// is missing, pages made here with the same kind of structure (for character data: mostly
// blank background, outlines, filled shapes, dithering; for program data: noise).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t header_size = 16;
inline constexpr std::size_t page_size = 8192;
inline constexpr std::size_t tile_size = 16;
inline constexpr std::size_t tiles_per_page = page_size / tile_size;
inline constexpr std::size_t tile_side = 8;
inline constexpr std::size_t plane_size = 8;

using page = std::vector<std::uint8_t>;
using tile_pixels = std::array<std::array<std::uint8_t, tile_side>, tile_side>;

// The whole pages behind the header of an iNES file; empty when it cannot be read.
inline std::vector<page> pages_of_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<page> pages;
    for (std::size_t at = header_size; at + page_size <= bytes.size(); at += page_size) {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        pages.emplace_back(first, first + static_cast<std::ptrdiff_t>(page_size));
    }
    return pages;
}

// A small deterministic generator, so that every run measures the same bytes.
class random_bytes {
  public:
    explicit random_bytes(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1664525U + 1013904223U;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

  private:
    std::uint32_t state_;
};

// One tile from an 8 x 8 grid of pixel values 0 to 3, in the two-plane format.
inline void put_tile(const tile_pixels& pixels, std::span<std::uint8_t, tile_size> tile) {
    for (std::size_t y = 0; y < tile_side; ++y) {
        std::uint8_t plane0 = 0;
        std::uint8_t plane1 = 0;
        for (std::size_t x = 0; x < tile_side; ++x) {
            const auto bit = static_cast<std::uint8_t>(0x80U >> x);
            if ((pixels[y][x] & 1U) != 0) {
                plane0 = static_cast<std::uint8_t>(plane0 | bit);
            }
            if ((pixels[y][x] & 2U) != 0) {
                plane1 = static_cast<std::uint8_t>(plane1 | bit);
            }
        }
        tile[y] = plane0;
        tile[y + plane_size] = plane1;
    }
}

// A page that looks like a character bank: a third of the tiles blank, the rest shapes.
inline page made_up_page(std::uint32_t seed) {
    page bytes(page_size);
    random_bytes random(seed);
    for (std::size_t t = 0; t < tiles_per_page; ++t) {
        tile_pixels pixels{};
        const unsigned kind = random.next() % 6U;
        const auto colour = static_cast<std::uint8_t>(1U + random.next() % 3U);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const int dx = 2 * x - 7;
                const int dy = 2 * y - 7;
                std::uint8_t value = 0;
                switch (kind) {
                    case 0:
                    case 1:
                        break;  // blank
                    case 2:     // filled disc with a rim
                        value = dx * dx + dy * dy < 30   ? colour
                                : dx * dx + dy * dy < 50 ? std::uint8_t{3}
                                                         : std::uint8_t{0};
                        break;
                    case 3:  // box outline
                        value = (x == 0 || y == 0 || x == 7 || y == 7) ? colour : std::uint8_t{0};
                        break;
                    case 4:  // dithered shading
                        value = ((x + y) % 2 == 0 && y > 2) ? colour : std::uint8_t{0};
                        break;
                    default:  // a glyph: random strokes mirrored left to right
                        value = (x > 0 && x < 7 && y > 0 && y < 7 && (random.next() & 3U) == 0)
                                    ? colour
                                    : std::uint8_t{0};
                        break;
                }
                pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = value;
            }
        }
        if (kind == 5) {
            for (auto& row : pixels) {
                for (std::size_t x = 0; x < tile_side / 2; ++x) {
                    row[tile_side - 1 - x] = row[x];
                }
            }
        }
        put_tile(pixels,
                 std::span<std::uint8_t, tile_size>(bytes.data() + t * tile_size, tile_size));
    }
    return bytes;
}

// The pages of an iNES file, split as its header says into program and character data;
// made-up pages for either part that the file does not have.
struct rom_parts {
    std::vector<page> program;
    std::vector<page> character;
};

inline rom_parts sample_parts(const std::filesystem::path& sample) {
    std::ifstream file(sample, std::ios::binary);
    std::array<char, header_size> header{};
    rom_parts parts;
    if (file.read(header.data(), header.size())) {
        auto pages = pages_of_file(sample);
        const std::size_t program_pages =
            std::min(pages.size(), std::size_t{2} * static_cast<std::uint8_t>(header[4]));
        parts.program.assign(pages.begin(),
                             pages.begin() + static_cast<std::ptrdiff_t>(program_pages));
        parts.character.assign(pages.begin() + static_cast<std::ptrdiff_t>(program_pages),
                               pages.end());
    }
    bench::random_bytes random(99);
    if (parts.program.empty()) {
        page noise(page_size);
        for (auto& byte : noise) {
            byte = random.next();
        }
        parts.program.push_back(noise);
    }
    if (parts.character.empty()) {
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            parts.character.push_back(made_up_page(seed));
        }
    }
    return parts;
}

// A variant of a page: its tiles in another order, so that repeated pages still differ.
inline page rotated_tiles(const page& source, std::size_t shift) {
    page bytes(page_size);
    for (std::size_t t = 0; t < tiles_per_page; ++t) {
        const std::size_t from = (t + shift) % tiles_per_page;
        for (std::size_t i = 0; i < tile_size; ++i) {
            bytes[t * tile_size + i] = source[from * tile_size + i];
        }
    }
    return bytes;
}

}  // namespace bench
