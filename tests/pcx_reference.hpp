// A plain, byte-at-a-time model of what the PCX reader and the tile packing must do, kept
// apart from the programs' own code so that tests and fuzz targets can hold them to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace reference {

inline constexpr std::size_t width = 320;
inline constexpr std::size_t height = 200;
inline constexpr std::size_t pixels = width * height;
inline constexpr std::size_t rom_header_size = 16;
inline constexpr std::size_t page_size = 8192;

// How a picture file ends: loaded, or refused with one of the reader's reasons.
enum class outcome { loaded, bad_depth, bad_dimensions, bad_planes, short_lines, truncated };

constexpr std::string_view reason(outcome result) {
    switch (result) {
        case outcome::loaded:
            return "";
        case outcome::bad_depth:
            return "Only 8bits/pixel PCX files supported!";
        case outcome::bad_dimensions:
            return "Only 320*200 PCX files supported!";
        case outcome::bad_planes:
            return "Only 256 color PCX files supported!";
        case outcome::short_lines:
            return "PCX file is damaged, its lines are too short!";
        case outcome::truncated:
            return "PCX file is damaged, it ends too early!";
    }
    return "";
}

// Whether the reader refuses the file before it stores any pixel.
constexpr bool refused_in_header(outcome result) {
    return result != outcome::loaded && result != outcome::truncated;
}

class cursor {
  public:
    explicit cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next byte, or -1 past the end.
    int get() { return at_ < bytes_.size() ? bytes_[at_++] : -1; }

    int word() {
        const int low = get();
        if (low < 0) {
            return -1;
        }
        const int high = get();
        return high < 0 ? -1 : low | (high << 8);
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Decodes one row of `bytes_per_line` pixels, keeping the first 320; false when the
// file ends before the row is complete.
inline bool decode_row(cursor& in, int bytes_per_line, std::span<std::uint8_t> row) {
    constexpr int run = 0xC0;
    constexpr int count_mask = 0x3F;
    int x = 0;
    while (x < bytes_per_line) {
        const int code = in.get();
        if (code < 0) {
            return false;
        }
        int count = 1;
        int value = code;
        if ((code & run) == run) {
            count = code & count_mask;
            value = in.get();
            if (value < 0) {
                return false;
            }
        }
        for (int i = 0; i < count; ++i, ++x) {
            if (x < static_cast<int>(width)) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return true;
}

// Decodes `file` into `picture` (at least 320 x 200 bytes) as the reader must. After a
// refusal in the header the picture is untouched; after a truncation it holds what was
// decoded before the end.
inline outcome load(std::span<const std::uint8_t> file, std::span<std::uint8_t> picture) {
    constexpr int bits_per_pixel = 8;
    constexpr int planes = 1;
    constexpr int ignored_before_planes = 4 + 48 + 1;  // resolution, palette, reserved
    constexpr int header_rest = 60;

    cursor in(file);
    for (int i = 0; i < 3; ++i) {
        in.get();
    }
    if ((in.get() & 0xFF) != bits_per_pixel) {
        return outcome::bad_depth;
    }
    const int xmin = in.word();
    const int ymin = in.word();
    const int xmax = in.word();
    const int ymax = in.word();
    if (xmax - xmin + 1 != static_cast<int>(width) || ymax - ymin + 1 != static_cast<int>(height)) {
        return outcome::bad_dimensions;
    }
    for (int i = 0; i < ignored_before_planes; ++i) {
        in.get();
    }
    if (in.get() != planes) {
        return outcome::bad_planes;
    }
    const int bytes_per_line = in.word();
    if (bytes_per_line < static_cast<int>(width)) {
        return outcome::short_lines;
    }
    for (int i = 0; i < header_rest; ++i) {
        if (in.get() < 0) {
            return outcome::truncated;
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        if (!decode_row(in, bytes_per_line, picture.subspan(y * width, width))) {
            return outcome::truncated;
        }
    }
    return outcome::loaded;
}
// Pixel (x, y) of the tile sheet drawn from page n of `image`.
inline std::uint8_t sheet_pixel(std::span<const std::uint8_t> image, std::size_t n, std::size_t x,
                                std::size_t y) {
    const std::size_t plane0 =
        rom_header_size + (n - 1) * page_size + 512 * (y / 8) + 16 * (x / 8) + y % 8;
    const unsigned bit = 0x80U >> (x % 8);
    const unsigned low = (image[plane0] & bit) != 0 ? 1 : 0;
    const unsigned high = (image[plane0 + 8] & bit) != 0 ? 2 : 0;
    return static_cast<std::uint8_t>(low | high);
}

// Packs the tile sheet of `picture` into page n of `image`, one pixel at a time.
inline void pack_page(std::span<const std::uint8_t> picture, std::size_t n,
                      std::span<std::uint8_t> image) {
    for (std::size_t y = 0; y < 128; ++y) {
        for (std::size_t tx = 0; tx < 32; ++tx) {
            const std::size_t plane0 =
                rom_header_size + (n - 1) * page_size + 512 * (y / 8) + 16 * tx + y % 8;
            std::array<std::uint8_t, 2> planes{};
            for (std::size_t px = 0; px < 8; ++px) {
                const std::uint8_t value = picture[y * width + 8 * tx + px];
                const auto bit = static_cast<std::uint8_t>(0x80U >> px);
                if (value == 1 || value == 3) {
                    planes[0] |= bit;
                }
                if (value == 2 || value == 3) {
                    planes[1] |= bit;
                }
            }
            image[plane0] = planes[0];
            image[plane0 + 8] = planes[1];
        }
    }
}

}  // namespace reference
