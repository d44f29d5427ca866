// A plain model of read_pcx_colours for the tests and the fuzz target to hold it to. It
// shares no code with the reader and goes about it another way: the whole image data is
// expanded first, one position counter running over all 200 scan lines, into the pixel
// bytes of every plane's rows; then each pixel's value comes from one formula over the
// planes.
#pragma once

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
    const auto put = [&](std::size_t position, std::uint8_t byte) {
        const std::size_t line = position / line_length;
        const std::size_t plane = position % line_length / plane_length;
        const std::size_t column = position % line_length % plane_length;
        if (column < needed) {
            rows[(line * planes + plane) * needed + column] = byte;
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
        for (unsigned copies = code - unsigned{model::run_flag}; copies > 0 && position < line_end;
             --copies) {
            put(position++, file[in + 1]);
        }
        in += 2;
    }
    return position == total;
}

// The pixel bytes that expand makes; kept by a caller that reads many files.
using scratch = std::vector<std::uint8_t>;

// Starts the picture afresh as pcx_colours{} does, keeping its vectors' memory.
inline void clear(pcx_colours& picture) {
    std::vector<std::uint8_t> values = std::move(picture.values);
    std::vector<std::uint8_t> rgb = std::move(picture.rgb);
    picture = pcx_colours{};
    values.clear();
    rgb.clear();
    picture.values = std::move(values);
    picture.rgb = std::move(rgb);
}

// What read_pcx_colours must give for `file`; `rows` is the room to expand it in.
inline pcx_read_status read(std::span<const std::uint8_t> file, pcx_colours& picture,
                            scratch& rows) {
    clear(picture);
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
    std::vector<std::uint8_t> colours;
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
    const bool whole = expand(file, layout, needed, rows);

    // Plane p's bits for pixel x of line y.
    const unsigned mask = (1U << bits) - 1;
    const auto sample = [&](std::size_t y, std::size_t p, std::size_t x) {
        const std::size_t bit = x * bits;
        const std::uint8_t byte = rows[(y * planes + p) * needed + bit / 8];
        return (byte >> (8 - bits - bit % 8)) & mask;
    };
    const bool direct = picture.palette_source == pcx_palette_source::direct;
    const bool coloured = picture.palette_source != pcx_palette_source::none;
    if (!direct) {
        picture.values.resize(width * height);
    }
    if (coloured) {
        picture.rgb.resize(3 * width * height);
    }
    for (std::size_t i = 0; i < width * height; ++i) {
        const std::size_t y = i / width;
        const std::size_t x = i % width;
        if (direct) {
            for (std::size_t c = 0; c < 3; ++c) {
                picture.rgb[3 * i + c] = static_cast<std::uint8_t>(sample(y, c, x));
            }
            continue;
        }
        unsigned value = 0;
        for (std::size_t p = 0; p < planes; ++p) {
            value += sample(y, p, x) << (p * bits);
        }
        picture.values[i] = static_cast<std::uint8_t>(value);
        if (coloured) {
            // One bounds check for each colour's three bytes.
            const std::uint8_t* colour = &picture.palette[std::size_t{3} * value];
            std::uint8_t* out = &picture.rgb[3 * i];
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
    }
    return whole ? pcx_read_status::read : pcx_read_status::cut_short;
}

inline pcx_read_status read(std::span<const std::uint8_t> file, pcx_colours& picture) {
    scratch rows;
    return read(file, picture, rows);
}

}  // namespace variant_model
