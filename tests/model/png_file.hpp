// A plain PNG writer and reader for the tests, from the format alone: chunks with their
// CRC-32 and the image data deflated by zlib, every colour type and bit depth written, and
// the pictures of 8-bit samples read back with each row's filter undone; the samples of a
// picture in colour, and the programs' words as --png says them.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "constants.hpp"

namespace model {

using png_bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P',  'N',  'G',
                                                           0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::uint8_t grey_type = 0;
inline constexpr std::uint8_t rgb_type = 2;
inline constexpr std::uint8_t palette_type = 3;
inline constexpr std::uint8_t grey_alpha_type = 4;
inline constexpr std::uint8_t rgba_type = 6;

inline void set_be32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

inline void put_be32(png_bytes& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    set_be32(out, out.size() - 4, value);
}

inline std::uint32_t be32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | std::uint32_t{data[at + 3]};
}

// A chunk: its length, type, data and the CRC-32 of type and data.
inline png_bytes png_chunk(std::string_view type, std::span<const std::uint8_t> data) {
    png_bytes chunk(12 + data.size());
    set_be32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), chunk.begin() + 4);
    std::copy(data.begin(), data.end(), chunk.begin() + 8);
    const auto crc = crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4));
    set_be32(chunk, 8 + data.size(), static_cast<std::uint32_t>(crc));
    return chunk;
}

inline std::size_t channels_of(std::uint8_t colour_type) {
    switch (colour_type) {
        case rgb_type:
            return 3;
        case grey_alpha_type:
            return 2;
        case rgba_type:
            return 4;
        default:
            return 1;
    }
}

// What a test PNG holds beside its samples.
struct png_layout {
    std::uint32_t width = model::width;
    std::uint32_t height = model::height;
    std::uint8_t depth = 8;
    std::uint8_t colour_type = palette_type;
    png_bytes palette = {};                    // PLTE's data, for colour type 3
    std::vector<png_bytes> before_image = {};  // whole chunks between PLTE and IDAT
    std::vector<png_bytes> after_image = {};   // whole chunks between IDAT and IEND
};

// The unfiltered rows of `samples` (row-major, the channels of each pixel in turn), each
// packed at the layout's depth, high bits first, 16-bit samples high byte first.
inline png_bytes raw_rows(const png_layout& layout, std::span<const std::uint16_t> samples) {
    const std::size_t per_row = layout.width * channels_of(layout.colour_type);
    png_bytes rows;
    for (std::size_t y = 0; y < layout.height; ++y) {
        rows.push_back(0);  // filter: none
        unsigned bits = 0;
        unsigned filled = 0;
        for (std::size_t i = 0; i < per_row; ++i) {
            const std::uint16_t sample = samples[y * per_row + i];
            if (layout.depth == 16) {
                rows.push_back(static_cast<std::uint8_t>(sample >> 8));
                rows.push_back(static_cast<std::uint8_t>(sample));
                continue;
            }
            bits = (bits << layout.depth) | sample;
            filled += layout.depth;
            if (filled == 8) {
                rows.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                filled = 0;
            }
        }
        if (filled != 0) {
            rows.push_back(static_cast<std::uint8_t>(bits << (8 - filled)));
        }
    }
    return rows;
}

inline png_bytes deflated(std::span<const std::uint8_t> data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    png_bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) {
        std::abort();
    }
    out.resize(size);
    return out;
}

// The whole file: signature, IHDR, PLTE (when the layout has a palette), the extra chunks,
// one IDAT and IEND.
inline png_bytes png_file(const png_layout& layout, std::span<const std::uint16_t> samples) {
    png_bytes file(png_signature.begin(), png_signature.end());
    png_bytes header;
    put_be32(header, layout.width);
    put_be32(header, layout.height);
    header.insert(header.end(), {layout.depth, layout.colour_type, 0, 0, 0});
    const auto add = [&file](const png_bytes& chunk) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    };
    add(png_chunk("IHDR", header));
    if (!layout.palette.empty()) {
        add(png_chunk("PLTE", layout.palette));
    }
    for (const png_bytes& chunk : layout.before_image) {
        add(chunk);
    }
    add(png_chunk("IDAT", deflated(raw_rows(layout, samples))));
    for (const png_bytes& chunk : layout.after_image) {
        add(chunk);
    }
    add(png_chunk("IEND", {}));
    return file;
}

// A 320 x 200 picture of 8-bit values with `palette` (red, green, blue of each entry).
inline png_bytes palette_png(std::span<const std::uint8_t> values, const png_bytes& palette) {
    const std::vector<std::uint16_t> samples(values.begin(), values.end());
    return png_file({.palette = palette}, samples);
}

// The samples of `values` in colour: each value's palette entry, `channels` of them
// (3 or 4, the alpha `alpha`), every sample scaled to `depth` bits.
inline std::vector<std::uint16_t> colour_samples(std::span<const std::uint8_t> values,
                                                 std::span<const std::uint8_t> palette,
                                                 std::size_t channels, unsigned depth,
                                                 std::uint8_t alpha = 0xFF) {
    std::vector<std::uint16_t> samples;
    const unsigned scale = depth == 16 ? 257 : 1;
    for (const std::uint8_t value : values) {
        for (std::size_t c = 0; c < 3; ++c) {
            samples.push_back(
                static_cast<std::uint16_t>(palette[std::size_t{3} * value + c] * scale));
        }
        if (channels == 4) {
            samples.push_back(static_cast<std::uint16_t>(alpha * scale));
        }
    }
    return samples;
}

// Every ".PCX" and "PCX file(s)" of tileput's or tilegrab's words as --png says them.
inline std::string as_png_words(std::string words) {
    for (const std::string_view from : {".PCX", "PCX file(s)", "bytes PCX:"}) {
        std::string to(from);
        to.replace(to.find("PCX"), 3, "PNG");
        for (std::size_t at = words.find(from); at != std::string::npos;
             at = words.find(from, at + to.size())) {
            words.replace(at, from.size(), to);
        }
    }
    return words;
}

// What read_png gives: the header's fields, the palette and one byte a sample.
struct read_png_picture {
    std::uint32_t width = 0, height = 0;
    std::uint8_t depth = 0, colour_type = 0, interlace = 0;
    png_bytes palette;
    png_bytes samples;
    std::string fault;  // empty when it was read
};

inline std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes each row's filter of `rows` (a filter byte, then `row` bytes) into `samples`, the
// byte `pixel` bytes before each one its left neighbour; the fault, or empty.
inline std::string unfiltered(std::span<const std::uint8_t> rows, std::size_t row,
                              std::size_t row_count, std::size_t pixel,
                              std::span<std::uint8_t> samples) {
    for (std::size_t y = 0; y < row_count; ++y) {
        const std::uint8_t filter = rows[y * (row + 1)];
        if (filter > 4) {
            return "filter " + std::to_string(filter);
        }
        for (std::size_t x = 0; x < row; ++x) {
            const int raw = rows[y * (row + 1) + 1 + x];
            const int a = x >= pixel ? samples[y * row + x - pixel] : 0;
            const int b = y > 0 ? samples[(y - 1) * row + x] : 0;
            const int c = x >= pixel && y > 0 ? samples[(y - 1) * row + x - pixel] : 0;
            const std::array<int, 5> predictors{0, a, b, (a + b) / 2, paeth(a, b, c)};
            samples[y * row + x] = static_cast<std::uint8_t>(raw + predictors.at(filter));
        }
    }
    return {};
}

inline constexpr std::size_t png_header_size = 13;
inline constexpr std::uint32_t png_longest_chunk = 0x7FFFFFFF;

// Reads a PNG whose samples are bytes (8 bits deep, not interlaced), of any input: the
// chunks up to IEND, every CRC checked, none past the end of the file; the IDATs joined
// and inflated to the rows that IHDR gives, the filters undone.
inline read_png_picture read_png(std::span<const std::uint8_t> file) {
    read_png_picture picture;
    if (file.size() < 8 || !std::equal(png_signature.begin(), png_signature.end(), file.begin())) {
        picture.fault = "no signature";
        return picture;
    }
    png_bytes data;
    bool ended = false;
    for (std::size_t at = 8; !ended;) {
        if (file.size() - at < 12) {
            picture.fault = "no IEND";
            return picture;
        }
        const std::uint32_t length = be32_at(file, at);
        if (length > png_longest_chunk || length > file.size() - at - 12) {
            picture.fault = "chunk past the end";
            return picture;
        }
        const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto body = file.subspan(at + 8, length);
        const auto crc = crc32(0, file.data() + at + 4, length + 4);
        if (crc != be32_at(file, at + 8 + length)) {
            picture.fault = "CRC of " + type;
            return picture;
        }
        if (type == "IHDR" && length == png_header_size) {
            picture.width = be32_at(body, 0);
            picture.height = be32_at(body, 4);
            picture.depth = body[8];
            picture.colour_type = body[9];
            picture.interlace = body[12];
        } else if (type == "PLTE") {
            picture.palette.assign(body.begin(), body.end());
        } else if (type == "IDAT") {
            data.insert(data.end(), body.begin(), body.end());
        }
        ended = type == "IEND";
        at += 12 + length;
    }
    constexpr std::size_t largest_side = 1024;  // far beyond any picture the tests read
    if (picture.depth != 8 || picture.interlace != 0 || picture.width > largest_side ||
        picture.height > largest_side) {
        picture.fault = "not 8 bits a sample, or interlaced";
        return picture;
    }
    const std::size_t pixel = channels_of(picture.colour_type);
    const std::size_t row = picture.width * pixel;
    uLongf size = (row + 1) * picture.height;
    png_bytes rows(size);
    if (uncompress(rows.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK ||
        size != rows.size()) {
        picture.fault = "image data";
        return picture;
    }
    picture.samples.assign(row * picture.height, 0);
    picture.fault = unfiltered(rows, row, picture.height, pixel, picture.samples);
    return picture;
}

}  // namespace model
