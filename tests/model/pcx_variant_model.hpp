// A plain model of read_pcx_colours for the tests and the fuzz target to hold it to. It
// shares no code with the reader and goes about it another way: the whole image data is
// expanded first, one position counter running over all 200 scan lines, into the pixel
// bytes of every plane's rows; then each pixel's value comes from one formula over the
// planes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "constants.hpp"
#include "pcx_file.hpp"
#include "pcx_picture/pcx_variants.hpp"

namespace variant_model {

using model::height;
using model::pcx_header_bytes;
using model::width;

inline bool known_variant(unsigned bits, unsigned planes) {
    switch (bits) {
        case 8:
            return planes == 1 || planes == 3 || planes == 4;
        case 4:
        case 2:
            return planes == 1;
        case 1:
            return planes >= 1 && planes <= 4;
        default:
            return false;
    }
}

// The palette the file points to, as the list of the colours it gives.
inline pcx_palette_source palette_of(std::span<const std::uint8_t> file, const pcx_layout& layout,
                                     std::vector<std::uint8_t>& colours) {
    const unsigned value_bits = unsigned{layout.bits_per_pixel} * layout.planes;
    if (layout.bits_per_pixel == 8 && value_bits > 8) {
        return pcx_palette_source::direct;
    }
    if (value_bits == 8) {
        if (file.size() < pcx_header_bytes + model::pcx_trailer_bytes) {
            return pcx_palette_source::none;
        }
        const std::size_t marker_at = file.size() - model::pcx_trailer_bytes;
        if (file[marker_at] != model::palette_marker) {
            return pcx_palette_source::none;
        }
        colours.assign(file.begin() + static_cast<std::ptrdiff_t>(marker_at + 1), file.end());
        return pcx_palette_source::trailer;
    }
    if (layout.version == 3) {
        colours = model::cga_palette(model::header_palette_bytes);
        return pcx_palette_source::default_palette;
    }
    const std::size_t p = model::header_palette_at;
    if (value_bits == 1 && file[p] == file[p + 3] && file[p + 1] == file[p + 4] &&
        file[p + 2] == file[p + 5]) {
        colours = {0, 0, 0, 0xFF, 0xFF, 0xFF};
        return pcx_palette_source::black_and_white;
    }
    colours.assign(file.begin() + static_cast<std::ptrdiff_t>(p),
                   file.begin() + static_cast<std::ptrdiff_t>(p + model::header_palette_bytes));
    return pcx_palette_source::header;
}

// The pixel bytes of the image data: for each scan line and each plane, the first `needed`
// bytes of the plane's row. Runs are cut at the end of their scan line. False when the data
// ends before the last scan line is complete; what it lacks stays 0.
inline bool expand(std::span<const std::uint8_t> file, const pcx_layout& layout, std::size_t needed,
                   std::vector<std::uint8_t>& rows) {
    const std::size_t planes = layout.planes;
    const auto plane_length = static_cast<std::size_t>(layout.bytes_per_line);
    const std::size_t line_length = planes * plane_length;
    const std::size_t total = height * line_length;
    rows.assign(height * planes * needed, 0);
    if (line_length == 0) {
        return false;  // not met: the lines hold at least a plane's row of pixels
    }
    // The plane's row that `position` falls in, by the start of its kept bytes in `rows`,
    // and the position's column in that row.
    const auto place = [=](std::size_t position) {
        const std::size_t line = position / line_length;
        const std::size_t plane = position % line_length / plane_length;
        const std::size_t column = position % line_length % plane_length;
        return std::pair{(line * planes + plane) * needed, column};
    };
    const std::span<std::uint8_t> out = rows;
    const auto put = [=](std::size_t position, std::uint8_t byte) {
        const auto [row, column] = place(position);
        if (column < needed) {
            out[row + column] = byte;
        }
    };
    // A run, a plane's row at a time: the positions up to the end of the row are its
    // columns in turn.
    const auto put_run = [=](std::size_t position, std::size_t count, std::uint8_t byte) {
        while (count > 0) {
            const auto [row, column] = place(position);
            const std::size_t in_row = std::min(count, plane_length - column);
            for (std::size_t c = column; c < column + in_row && c < needed; ++c) {
                out[row + c] = byte;
            }
            position += in_row;
            count -= in_row;
        }
    };
    std::size_t position = 0;
    std::size_t in = pcx_header_bytes;
    while (position < total && in < file.size()) {
        const std::uint8_t code = file[in];
        if (layout.encoding == 0 || code < model::run_flag) {
            put(position++, code);
            ++in;
            continue;
        }
        if (in + 1 >= file.size()) {
            break;
        }
        const std::size_t line_end = (position / line_length + 1) * line_length;
        const std::size_t copies =
            std::min<std::size_t>(code - model::run_flag, line_end - position);
        put_run(position, copies, file[in + 1]);
        position += copies;
        in += 2;
    }
    return position == total;
}

// The room a caller that reads many files keeps from file to file: the pixel bytes that
// expand makes and the colours the palette gives.
struct scratch {
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> colours;
};

// Nothing known of the picture yet: no layout, no palette, no pixels. The vectors are
// emptied, not freed, for a caller that reads many files into one picture.
inline void forget(pcx_colours& picture) {
    picture.layout = {};
    picture.palette_source = pcx_palette_source::none;
    picture.palette.fill(0);
    picture.values.clear();
    picture.rgb.clear();
}

// Row y of the picture's values or colours, `length` bytes a row.
template <std::size_t length>
std::span<std::uint8_t, length> row_of(std::vector<std::uint8_t>& bytes, std::size_t y) {
    return std::span(bytes).subspan(length * y).template first<length>();
}

// Each pixel's value, or its colour, from the pixel bytes of the planes, one formula for
// every variant; `bits` and `planes` constants so that the compiler folds the formula's
// shifts. The spans of one row of the picture have its length fixed, so that the compiler
// sees which of their bounds checks always hold.
template <unsigned bits, std::size_t planes>
void take_pixels(std::span<const std::uint8_t> rows, pcx_colours& picture) {
    constexpr std::size_t needed = (width * bits + 7) / 8;
    constexpr std::size_t line_bytes = planes * needed;
    using line_span = std::span<const std::uint8_t, line_bytes>;
    const auto line_of = [&](std::size_t y) {
        return rows.subspan(y * line_bytes).template first<line_bytes>();
    };
    // Plane p's bits for pixel x, from the pixel bytes of one scan line's planes.
    const auto sample = [](line_span line, std::size_t p, std::size_t x) {
        const std::size_t bit = x * bits;
        const unsigned byte = line[p * needed + bit / 8];
        return (byte >> (8 - bits - bit % 8)) & ((1U << bits) - 1);
    };
    if (picture.palette_source == pcx_palette_source::direct) {
        picture.rgb.resize(3 * width * height);
        for (std::size_t y = 0; y < height; ++y) {
            const auto line = line_of(y);
            const auto rgb = row_of<3 * width>(picture.rgb, y);
            for (std::size_t x = 0; x < width; ++x) {
                for (std::size_t c = 0; c < 3; ++c) {
                    rgb[3 * x + c] = static_cast<std::uint8_t>(sample(line, c, x));
                }
            }
        }
        return;
    }
    const auto value_of = [&](line_span line, std::size_t x) {
        unsigned value = 0;
        for (std::size_t p = 0; p < planes; ++p) {
            value += sample(line, p, x) << (p * bits);
        }
        return static_cast<std::uint8_t>(value);
    };
    picture.values.resize(width * height);
    if (picture.palette_source == pcx_palette_source::none) {
        for (std::size_t y = 0; y < height; ++y) {
            const auto line = line_of(y);
            const auto values = row_of<width>(picture.values, y);
            for (std::size_t x = 0; x < width; ++x) {
                values[x] = value_of(line, x);
            }
        }
        return;
    }
    picture.rgb.resize(3 * width * height);
    const auto& palette = picture.palette;
    for (std::size_t y = 0; y < height; ++y) {
        const auto line = line_of(y);
        const auto values = row_of<width>(picture.values, y);
        const auto rgb = row_of<3 * width>(picture.rgb, y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t value = value_of(line, x);
            values[x] = value;
            for (std::size_t c = 0; c < 3; ++c) {
                rgb[3 * x + c] = palette[std::size_t{3} * value + c];
            }
        }
    }
}

// take_pixels for `planes` planes of `bits` bits.
template <unsigned bits>
void take_pixels(std::span<const std::uint8_t> rows, unsigned planes, pcx_colours& picture) {
    switch (planes) {
        case 1:
            take_pixels<bits, 1>(rows, picture);
            break;
        case 2:
            take_pixels<bits, 2>(rows, picture);
            break;
        case 3:
            take_pixels<bits, 3>(rows, picture);
            break;
        default:
            take_pixels<bits, 4>(rows, picture);
            break;
    }
}

// What read_pcx_colours must give for `file`; `room` is where to expand it.
inline pcx_read_status read(std::span<const std::uint8_t> file, pcx_colours& picture,
                            scratch& room) {
    forget(picture);
    if (file.size() < pcx_header_bytes) {
        return pcx_read_status::short_header;
    }
    const auto word = [&](std::size_t at) { return file[at] + 256 * file[at + 1]; };
    pcx_layout& layout = picture.layout;
    layout.version = file[model::version_at];
    layout.encoding = file[model::encoding_at];
    layout.bits_per_pixel = file[model::bits_per_pixel_at];
    layout.planes = file[model::planes_at];
    layout.width = word(model::xmax_at) - word(model::xmin_at) + 1;
    layout.height = word(model::ymax_at) - word(model::ymin_at) + 1;
    layout.bytes_per_line = word(model::bytes_per_line_at);
    const unsigned bits = layout.bits_per_pixel;
    const unsigned planes = layout.planes;
    if (!known_variant(bits, planes)) {
        return pcx_read_status::unknown_variant;
    }
    std::vector<std::uint8_t>& colours = room.colours;
    colours.clear();
    picture.palette_source = palette_of(file, layout, colours);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        picture.palette.at(i) = colours[i];
    }
    if (layout.width != static_cast<int>(width) || layout.height != static_cast<int>(height)) {
        return pcx_read_status::other_size;
    }
    const std::size_t needed = (width * bits + 7) / 8;
    if (static_cast<std::size_t>(layout.bytes_per_line) < needed) {
        return pcx_read_status::short_lines;
    }
    const bool whole = expand(file, layout, needed, room.rows);

    switch (bits) {
        case 8:
            take_pixels<8>(room.rows, planes, picture);
            break;
        case 4:
            take_pixels<4>(room.rows, planes, picture);
            break;
        case 2:
            take_pixels<2>(room.rows, planes, picture);
            break;
        default:
            take_pixels<1>(room.rows, planes, picture);
            break;
    }
    return whole ? pcx_read_status::read : pcx_read_status::cut_short;
}

inline pcx_read_status read(std::span<const std::uint8_t> file, pcx_colours& picture) {
    scratch room;
    return read(file, picture, room);
}

}  // namespace variant_model
