#include "picture_read.hpp"

#include <algorithm>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// Whether two pictures differ in a pixel of the tile sheet.
bool sheet_differs(std::span<const std::uint8_t> one, std::span<const std::uint8_t> other) {
    for (std::size_t y = 0; y < sheet_height; ++y) {
        const std::size_t row = y * picture_width;
        if (!std::ranges::equal(one.subspan(row, sheet_width), other.subspan(row, sheet_width))) {
            return true;
        }
    }
    return false;
}

void take_tile_colours_of_values(picture_file& picture) {
    picture.value_tile_colours.resize(pcx_palette_entries);
    for (std::size_t value = 0; value < pcx_palette_entries; ++value) {
        picture.value_tile_colours[value] =
            tile_colour_of(colour_at(picture.palette, value), picture.tiles);
    }
}

void take_tile_colours_of_rgb(picture_file& picture) {
    if (picture.rgb.empty()) {
        return;
    }
    picture.tile_colours.resize(picture_pixels);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        picture.tile_colours[i] = tile_colour_of(colour_at(picture.rgb, i), picture.tiles);
    }
}

// The palette at the end of a picture that tileput loads.
void take_palette(std::span<const std::uint8_t> bytes, picture_file& picture) {
    if (bytes.size() < pcx_header_size + pcx_trailer_size) {
        return;
    }
    const auto trailer = bytes.last(pcx_trailer_size);
    if (trailer.front() == pcx_palette_marker) {
        std::ranges::copy(trailer.subspan(1), picture.palette.begin());
        picture.palette_known = true;
    }
}

// Reads the whole file by its colours.
void take_colours(std::span<const std::uint8_t> bytes, picture_file& picture) {
    pcx_colours colours;
    picture.colour_reading = read_pcx_colours(bytes, colours);
    if (*picture.colour_reading != pcx_read_status::read) {
        return;
    }
    picture.rgb = std::move(colours.rgb);
    if (picture.refusal == pcx_refusal::none && !colours.values.empty()) {
        const auto differs = std::ranges::mismatch(picture.values, colours.values);
        if (differs.in1 != picture.values.end()) {
            picture.stored_differs_at =
                static_cast<std::size_t>(differs.in1 - picture.values.begin());
            picture.stored_differs_in_sheet = sheet_differs(picture.values, colours.values);
        }
    }
}

// The four colours as the PNG reader takes them.
value_colours value_colours_of(const tile_palette& tiles) {
    value_colours colours{};
    for (std::size_t tile = 0; tile < tiles.colours.size(); ++tile) {
        std::ranges::copy(tiles.colours.at(tile), colours.begin() + 3 * tile);
    }
    return colours;
}

// The tile colour the PNG reader gives a colour.
std::uint8_t png_tile_colour(std::span<const std::uint8_t, 3> colour,
                             const value_colours& colours) {
    return png_colour_value(colour, colours).value_or(no_tile_colour);
}

void take_png_shown(png_shown& shown, std::span<const std::uint8_t> read_values,
                    const value_colours& colours, picture_file& picture) {
    if (!shown.palette.empty()) {
        std::ranges::copy(shown.palette, picture.palette.begin());
        picture.palette_known = true;
        picture.value_tile_colours.resize(pcx_palette_entries);
        for (std::size_t value = 0; value < pcx_palette_entries; ++value) {
            picture.value_tile_colours[value] =
                png_tile_colour(std::span(picture.palette).subspan(3 * value).first<3>(), colours);
        }
    } else if (!shown.rgb.empty()) {
        // The reader gave each pixel the value of its colour, or none.
        picture.rgb = std::move(shown.rgb);
        picture.tile_colours.resize(picture_pixels);
        std::ranges::transform(
            read_values.first(picture_pixels), picture.tile_colours.begin(),
            [](std::uint8_t value) { return value < tile_colour_count ? value : no_tile_colour; });
        for (std::size_t y = 0; y < sheet_height; ++y) {
            for (std::size_t x = 0; x < sheet_width; ++x) {
                const std::size_t at = y * picture_width + x;
                const auto colour = std::span(picture.rgb).subspan(3 * at).first<3>();
                if (picture.tile_colours[at] == no_tile_colour &&
                    png_colour_near_two(colour, colours)) {
                    ++picture.png_near_two;
                }
            }
        }
    }
}

}  // namespace

picture_file png_picture_of_bytes(file_bytes file, std::span<std::uint8_t> raw_picture,
                                  const tile_palette& tiles, tile_layout layout) {
    picture_file picture;
    picture.found = true;
    picture.bytes = std::move(file);
    picture.tiles = tiles;
    // The reader tells a colour near two of the four itself, pixel by pixel.
    picture.tiles.too_close.reset();
    const value_colours colours = value_colours_of(tiles);
    png_shown shown;
    png_reading reading = read_png_picture(picture.bytes.head, raw_picture, colours, shown);
    if (reading.refusal == png_refusal::none) {
        picture.values.assign(raw_picture.begin(),
                              raw_picture.begin() + static_cast<std::ptrdiff_t>(picture_pixels));
    }
    take_png_shown(shown, raw_picture, colours, picture);
    const png_stray_pixel stray = reading.stray.value_or(png_stray_pixel{});
    picture.png_refusal_text =
        png_refusal_message(reading, tile_at_pixel(layout, stray.x, stray.y));
    picture.png = std::move(reading);
    return picture;
}

picture_file read_png_picture_file(const std::string& path, std::span<std::uint8_t> raw_picture,
                                   const tile_palette& tiles, tile_layout layout) {
    file_bytes bytes;
    const png_refusal refusal = read_pngfile_bytes(path, bytes);
    if (refusal == png_refusal::none) {
        return png_picture_of_bytes(std::move(bytes), raw_picture, tiles, layout);
    }
    picture_file picture;
    picture.found = refusal != png_refusal::not_found;
    picture.bytes = std::move(bytes);
    picture.tiles = tiles;
    if (!picture.found) {
        picture.open_error = file_error_text();
        picture.kind = kind_of(path);
    }
    picture.png =
        png_reading{.refusal = refusal, .way = png_read_way::values, .stray = {}, .detail = {}};
    picture.png_refusal_text = png_refusal_message(*picture.png, 0);
    return picture;
}

bool picture_file::refused() const {
    return !found || refusal != pcx_refusal::none || (png && png->refusal != png_refusal::none);
}

seen_picture picture_file::seen() const {
    return {.values = values,
            .tile_colours = tile_colours,
            .value_tile_colours = value_tile_colours,
            .rgb = rgb,
            .palette = palette_known ? std::span<const std::uint8_t>(palette)
                                     : std::span<const std::uint8_t>{},
            .colours_tell_values = !tiles.too_close};
}

void read_by_colours(picture_file& picture, const tile_palette& tiles) {
    picture.tiles = tiles;
    picture.tile_colours.clear();
    picture.value_tile_colours.clear();
    if (tiles.too_close || !picture.bytes.whole()) {
        return;
    }
    // Each pixel's own colour where tileput refuses the picture or reads other values than
    // it shows; else the colour of each value.
    if (picture.refusal != pcx_refusal::none || picture.stored_differs_at) {
        take_tile_colours_of_rgb(picture);
    } else if (picture.palette_known) {
        take_tile_colours_of_values(picture);
    }
}

picture_file read_picture_file(const std::string& path, std::span<std::uint8_t> raw_picture,
                               const tile_palette& tiles) {
    file_bytes bytes;
    if (read_picture_file(path, bytes) != 0) {
        picture_file picture;
        picture.refusal = pcx_refusal::not_found;
        picture.open_error = file_error_text();
        picture.kind = kind_of(path);
        picture.tiles = tiles;
        return picture;
    }
    return picture_of_bytes(std::move(bytes), raw_picture, tiles);
}

picture_file picture_of_bytes(file_bytes file, std::span<std::uint8_t> raw_picture,
                              const tile_palette& tiles) {
    picture_file picture;
    picture.found = true;
    picture.bytes = std::move(file);
    // Every reading below takes these same bytes, as tileput reads them.
    const std::span<const std::uint8_t> bytes = picture.bytes.head;
    picture.has_layout = read_pcx_layout(bytes, picture.layout) == 0;
    picture.refusal = read_pcx_values(picture.bytes, raw_picture);
    if (picture.refusal == pcx_refusal::none) {
        picture.values.assign(raw_picture.begin(),
                              raw_picture.begin() + static_cast<std::ptrdiff_t>(picture_pixels));
    }
    if (picture.bytes.whole()) {
        if (picture.refusal != pcx_refusal::none) {
            take_colours(bytes, picture);
        } else {
            take_palette(bytes, picture);
            // Codes that tileput reads from stored bytes: the same pixels only while no
            // byte has both top bits set.
            if (picture.has_layout && picture.layout.encoding == 0) {
                take_colours(bytes, picture);
            }
        }
    }
    read_by_colours(picture, tiles);
    return picture;
}
