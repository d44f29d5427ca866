#include "picture_read.hpp"

#include <algorithm>
#include <limits>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// Larger than any picture of 320 x 200 pixels a paint program writes, by far; a file
// beyond it is not read whole.
constexpr std::uint64_t largest_read_whole = std::uint64_t{64} * 1024 * 1024;

// The bytes of `file` from `offset` on, `count` of them; empty when it cannot be read.
std::vector<std::uint8_t> read_at(std::FILE* file, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
        read_block(file, bytes) != 0) {
        return {};
    }
    return bytes;
}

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
        picture.value_tile_colours[value] = tile_colour_of(colour_at(picture.palette, value));
    }
}

void take_tile_colours_of_rgb(picture_file& picture) {
    if (picture.rgb.empty()) {
        return;
    }
    picture.tile_colours.resize(picture_pixels);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        picture.tile_colours[i] = tile_colour_of(colour_at(picture.rgb, i));
    }
}

// The palette at the end of a picture that tileput loads, and its layout.
void read_header_and_palette(std::FILE* file, std::uint64_t size, picture_file& picture) {
    const std::vector<std::uint8_t> header = read_at(file, 0, pcx_header_size);
    picture.has_layout = read_pcx_layout(header, picture.layout) == 0;
    if (size < pcx_header_size + pcx_trailer_size) {
        return;
    }
    const std::vector<std::uint8_t> trailer =
        read_at(file, size - pcx_trailer_size, pcx_trailer_size);
    if (!trailer.empty() && trailer.front() == pcx_palette_marker) {
        std::copy(trailer.begin() + 1, trailer.end(), picture.palette.begin());
        picture.palette_known = true;
    }
}

// Reads the whole file by its colours; of a file too large for a picture, its header.
void read_colours(std::FILE* file, std::uint64_t size, picture_file& picture) {
    if (size > largest_read_whole) {
        picture.has_layout =
            read_pcx_layout(read_at(file, 0, pcx_header_size), picture.layout) == 0;
        return;
    }
    const std::vector<std::uint8_t> bytes = read_at(file, 0, static_cast<std::size_t>(size));
    pcx_colours colours;
    picture.colour_reading = read_pcx_colours(bytes, colours);
    picture.has_layout = read_pcx_layout(bytes, picture.layout) == 0;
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

}  // namespace

seen_picture picture_file::seen() const {
    return {.values = values,
            .tile_colours = tile_colours,
            .value_tile_colours = value_tile_colours,
            .rgb = rgb,
            .palette = palette_known ? std::span<const std::uint8_t>(palette)
                                     : std::span<const std::uint8_t>{}};
}

picture_file read_picture_file(const std::string& path, std::span<std::uint8_t> raw_picture) {
    picture_file picture;
    unique_file file = open_for_reading(path);
    if (!file) {
        picture.refusal = pcx_refusal::not_found;
        picture.open_error = file_error_text();
        picture.kind = kind_of(path);
        return picture;
    }
    picture.found = true;
    const std::uint64_t size = filesize(file.get());
    // tileput's reader buffers for itself.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    picture.refusal = read_pcx_values(file.get(), raw_picture);
    if (picture.refusal == pcx_refusal::none) {
        picture.values.assign(raw_picture.begin(),
                              raw_picture.begin() + static_cast<std::ptrdiff_t>(picture_pixels));
        read_header_and_palette(file.get(), size, picture);
        // Codes that tileput reads from stored bytes: the same pixels only while no byte
        // has both top bits set.
        if (picture.has_layout && picture.layout.encoding == 0) {
            read_colours(file.get(), size, picture);
        }
        if (picture.stored_differs_at) {
            take_tile_colours_of_rgb(picture);
        } else if (picture.palette_known) {
            take_tile_colours_of_values(picture);
        }
        return picture;
    }
    read_colours(file.get(), size, picture);
    take_tile_colours_of_rgb(picture);
    return picture;
}
