// The PCX variants read into the colour of every pixel: the header's layout, the palette
// it points to, the scan lines decoded one at a time and each row's pixels taken from them.
#include "pcx_picture/pcx_variants.hpp"

#include <algorithm>
#include <utility>

#include "pcx_picture/pcx_codec.hpp"
#include "pcx_picture/pcx_header.hpp"
#include "picture_geometry/picture_geometry.hpp"

namespace {

constexpr std::size_t colour_size = 3;  // red, green, blue
constexpr std::size_t red_plane = 0;
constexpr std::size_t green_plane = 1;
constexpr std::size_t blue_plane = 2;
constexpr unsigned byte_bits = 8;
constexpr std::uint8_t full_channel = 0xFF;

constexpr int width = static_cast<int>(picture_width);
constexpr int height = static_cast<int>(picture_height);

struct variant {
    std::uint8_t bits_per_pixel;
    std::uint8_t planes;
};

constexpr std::array<variant, 9> variants = {{
    {8, 1},  // the byte is the value; the palette at the end of the file
    {8, 3},  // red, green and blue planes
    {8, 4},  // red, green, blue and alpha planes
    {4, 1},
    {2, 1},
    {1, 1},
    {1, 2},
    {1, 3},
    {1, 4},
}};

bool is_known_variant(const pcx_layout& layout) {
    return std::ranges::any_of(variants, [&](const variant& v) {
        return v.bits_per_pixel == layout.bits_per_pixel && v.planes == layout.planes;
    });
}

// Asked after is_direct, so that 8 bits here are in one plane and the plane test always
// holds; it keeps the test whole for a reader of this function alone.
bool is_indexed_256(const pcx_layout& layout) {
    return layout.bits_per_pixel == byte_bits && layout.planes == 1;
}

bool is_direct(const pcx_layout& layout) {
    return layout.bits_per_pixel == byte_bits && layout.planes > 1;
}

// The bytes one plane's row of 320 pixels takes.
std::size_t plane_row_bytes(unsigned bits_per_pixel) {
    return (picture_width * bits_per_pixel + byte_bits - 1) / byte_bits;
}

pcx_layout layout_of(const pcx_header& header) {
    return {.version = header.version,
            .encoding = header.encoding,
            .bits_per_pixel = header.bits_per_pixel,
            .planes = header.planes,
            .width = header.width(),
            .height = header.height(),
            .bytes_per_line = header.bytes_per_line};
}

// ---- Palettes ------------------------------------------------------------------------

bool has_trailer(std::span<const std::uint8_t> file) {
    return file.size() >= pcx_header_size + pcx_trailer_size &&
           file[file.size() - pcx_trailer_size] == pcx_palette_marker;
}

// Header entries 0 and 1 alike say nothing about the colours of a 1-bit picture.
bool header_says_black_and_white(const pcx_header& header) {
    if (header.bits_per_pixel != 1 || header.planes != 1) {
        return false;
    }
    const auto entries = std::span(header.palette).first(2 * colour_size);
    return std::ranges::equal(entries.first(colour_size), entries.last(colour_size));
}

void choose_palette(std::span<const std::uint8_t> file, const pcx_header& header,
                    pcx_colours& picture) {
    const pcx_layout& layout = picture.layout;
    auto& palette = picture.palette;
    if (is_direct(layout)) {
        picture.palette_source = pcx_palette_source::direct;
    } else if (is_indexed_256(layout)) {
        if (has_trailer(file)) {
            picture.palette_source = pcx_palette_source::trailer;
            const auto stored = file.last(pcx_palette_size);
            std::ranges::copy(stored, palette.begin());
        } else {
            picture.palette_source = pcx_palette_source::none;
        }
    } else if (layout.version == pcx_no_palette_version) {
        picture.palette_source = pcx_palette_source::default_palette;
        std::ranges::copy(pal, palette.begin());
    } else if (header_says_black_and_white(header)) {
        picture.palette_source = pcx_palette_source::black_and_white;
        std::fill_n(palette.begin() + colour_size, colour_size, full_channel);
    } else {
        picture.palette_source = pcx_palette_source::header;
        std::ranges::copy(header.palette, palette.begin());
    }
}

// ---- Scan lines ----------------------------------------------------------------------

// Copies one stored scan line from data[at] on; 1 when the data ends first, the rest of
// the line then 0.
[[nodiscard]] int copy_stored_line(std::span<const std::uint8_t> data, std::size_t& at,
                                   std::span<std::uint8_t> line) {
    const std::size_t available = std::min(line.size(), data.size() - at);
    const auto copied = std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    static_cast<std::ptrdiff_t>(available), line.begin());
    std::fill(copied, line.end(), std::uint8_t{0});
    at += available;
    return available == line.size() ? 0 : 1;
}

// Decodes the run-length codes of one scan line from data[at] on, as tileput's reader
// decodes a line; 1 when the data ends first, the rest of the line then 0.
[[nodiscard]] int decode_coded_line(std::span<const std::uint8_t> data, std::size_t& at,
                                    std::span<std::uint8_t> line) {
    std::ranges::fill(line, std::uint8_t{0});
    return decode_line(data, at, line.size(), line);
}

// ---- Pixels of a row -----------------------------------------------------------------

// One plane of 8, 4, 2 or 1 bits a pixel: the pixels of a byte from its most significant
// bits down.
void take_packed_row(std::span<const std::uint8_t> plane, unsigned bits_per_pixel,
                     std::span<std::uint8_t> row) {
    const std::size_t per_byte = byte_bits / bits_per_pixel;
    const unsigned mask = (1U << bits_per_pixel) - 1;
    auto pixel = row.begin();
    for (const unsigned byte : plane.first(row.size() / per_byte)) {
        for (unsigned shift = byte_bits; shift > 0;) {
            shift -= bits_per_pixel;
            *pixel++ = static_cast<std::uint8_t>((byte >> shift) & mask);
        }
    }
}

// 1 bit in 2 to 4 planes: bit x of plane p is bit p of pixel x's value.
void take_planar_row(std::span<const std::uint8_t> line, std::size_t plane_bytes,
                     std::size_t planes, std::span<std::uint8_t> row) {
    std::ranges::fill(row, std::uint8_t{0});
    for (std::size_t p = 0; p < planes; ++p) {
        auto pixel = row.begin();
        for (const unsigned byte : line.subspan(p * plane_bytes, row.size() / byte_bits)) {
            for (unsigned shift = byte_bits; shift > 0;) {
                --shift;
                *pixel++ |= static_cast<std::uint8_t>(((byte >> shift) & 1U) << p);
            }
        }
    }
}

// 8 bits in 3 or 4 planes: red, green and blue; a fourth plane, alpha, is left out.
void take_direct_row(std::span<const std::uint8_t> line, std::size_t plane_bytes,
                     std::span<std::uint8_t> row_rgb) {
    const auto plane = [&](std::size_t p) {
        return line.subspan(p * plane_bytes, picture_width).begin();
    };
    auto red = plane(red_plane);
    auto green = plane(green_plane);
    auto blue = plane(blue_plane);
    for (auto out = row_rgb.begin(); out != row_rgb.end();) {
        *out++ = *red++;
        *out++ = *green++;
        *out++ = *blue++;
    }
}

void take_row(std::span<const std::uint8_t> line, std::size_t y, pcx_colours& picture) {
    const pcx_layout& layout = picture.layout;
    const auto plane_bytes = static_cast<std::size_t>(layout.bytes_per_line);
    if (is_direct(layout)) {
        const std::size_t row_size = colour_size * picture_width;
        take_direct_row(line, plane_bytes, std::span(picture.rgb).subspan(y * row_size, row_size));
        return;
    }
    const auto row = std::span(picture.values).subspan(y * picture_width, picture_width);
    if (layout.planes == 1) {
        take_packed_row(line.first(plane_bytes), layout.bits_per_pixel, row);
    } else {
        take_planar_row(line, plane_bytes, layout.planes, row);
    }
}

// Decodes the 200 scan lines of the image data; 1 when the data ends before the last one
// is complete, the pixels it lacks then 0.
[[nodiscard]] int decode_image(std::span<const std::uint8_t> data, pcx_colours& picture) {
    const pcx_layout& layout = picture.layout;
    if (is_direct(layout)) {
        picture.rgb.assign(colour_size * picture_pixels, 0);
    } else {
        picture.values.assign(picture_pixels, 0);
    }
    std::vector<std::uint8_t> line(std::size_t{layout.planes} *
                                   static_cast<std::size_t>(layout.bytes_per_line));
    std::size_t at = 0;
    for (std::size_t y = 0; y < picture_height; ++y) {
        const int cut_short = layout.encoding == pcx_stored_encoding
                                  ? copy_stored_line(data, at, line)
                                  : decode_coded_line(data, at, line);
        take_row(line, y, picture);
        if (cut_short != 0) {
            return 1;
        }
    }
    return 0;
}

// The colour of every value, through the palette: entry v's three bytes from 3 v on.
void colour_values(pcx_colours& picture) {
    picture.rgb.resize(colour_size * picture.values.size());
    auto out = picture.rgb.begin();
    for (const std::uint8_t value : picture.values) {
        const auto* const colour = picture.palette.begin() + colour_size * value;
        *out++ = colour[red_plane];
        *out++ = colour[green_plane];
        *out++ = colour[blue_plane];
    }
}

// Starts the picture afresh as pcx_colours{} does, keeping its vectors' memory for a
// caller that reads many files into one.
void start_afresh(pcx_colours& picture) {
    std::vector<std::uint8_t> values = std::move(picture.values);
    std::vector<std::uint8_t> rgb = std::move(picture.rgb);
    picture = pcx_colours{};
    values.clear();
    rgb.clear();
    picture.values = std::move(values);
    picture.rgb = std::move(rgb);
}

}  // namespace

int read_pcx_layout(std::span<const std::uint8_t> file, pcx_layout& layout) {
    if (file.size() < pcx_header_size) {
        return 1;
    }
    layout = layout_of(parse_pcx_header(file.first<pcx_header_size>()));
    return 0;
}

pcx_read_status read_pcx_colours(std::span<const std::uint8_t> file, pcx_colours& picture) {
    start_afresh(picture);
    if (file.size() < pcx_header_size) {
        return pcx_read_status::short_header;
    }
    const pcx_header header = parse_pcx_header(file.first<pcx_header_size>());
    picture.layout = layout_of(header);
    const pcx_layout& layout = picture.layout;
    if (!is_known_variant(layout)) {
        return pcx_read_status::unknown_variant;
    }
    choose_palette(file, header, picture);
    if (layout.width != width || layout.height != height) {
        return pcx_read_status::other_size;
    }
    if (static_cast<std::size_t>(layout.bytes_per_line) < plane_row_bytes(layout.bits_per_pixel)) {
        return pcx_read_status::short_lines;
    }
    const int cut_short = decode_image(file.subspan(pcx_header_size), picture);
    if (picture.palette_source != pcx_palette_source::direct &&
        picture.palette_source != pcx_palette_source::none) {
        colour_values(picture);
    }
    return cut_short == 0 ? pcx_read_status::read : pcx_read_status::cut_short;
}

const char* read_status_message(pcx_read_status status) {
    switch (status) {
        case pcx_read_status::short_header:
            return "the file is shorter than a PCX header";
        case pcx_read_status::unknown_variant:
            return "it is no kind of PCX picture that --fix can read";
        case pcx_read_status::other_size:
            return "it is not 320 x 200 pixels";
        case pcx_read_status::short_lines:
            return "its lines are shorter than a row of 320 pixels";
        case pcx_read_status::cut_short:
            return "the file ends before its last row";
        case pcx_read_status::read:
            break;
    }
    return "it has no palette at its end, so its colours are not known";
}
