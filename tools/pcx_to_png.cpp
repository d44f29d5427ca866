// Turns a 320 x 200 picture written by tilegrab into a PNG file, for pages shown on the
// web. Each pixel value takes its colour from the 256-colour palette at the end of the
// picture file, so that a picture written with --colors shows the game's colours; a file
// without that palette shows the CGA colours, the rest black. Each pixel can be drawn as a
// square of SCALE x SCALE pixels. libpng writes the file: 8-bit indexed, the values kept
// as they are.
//
// Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]

#include <png.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "pcx_picture/pcx_variants.hpp"
#include "rom_image/rom_image.hpp"

namespace {

constexpr unsigned max_scale = 16;
constexpr std::size_t palette_entries = 256;
constexpr std::size_t cga_colours = pal.size() / 3;

using png_palette = std::array<std::uint8_t, 3 * palette_entries>;

// The picture's pixels, each drawn as a square of `scale` x `scale`, row by row.
std::vector<std::uint8_t> enlarged(std::span<const std::uint8_t> picture, unsigned scale) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(picture_pixels * scale * scale);
    std::vector<std::uint8_t> line;
    for (std::size_t y = 0; y < picture_height; ++y) {
        line.clear();
        for (std::size_t x = 0; x < picture_width; ++x) {
            line.insert(line.end(), scale, picture[y * picture_width + x]);
        }
        for (unsigned copy = 0; copy < scale; ++copy) {
            pixels.insert(pixels.end(), line.begin(), line.end());
        }
    }
    return pixels;
}

// The palette at the end of the picture file; without one, or when the file was too large
// to be read whole, the CGA colours and black beyond them.
png_palette picture_palette(const file_bytes& file) {
    static_assert(cga_colours == 16);
    png_palette palette{};
    pcx_colours colours;
    if (file.whole() && read_pcx_colours(file.head, colours) == pcx_read_status::read &&
        colours.palette_source == pcx_palette_source::trailer) {
        return colours.palette;
    }
    std::copy(pal.begin(), pal.end(), palette.begin());
    return palette;
}

// What libpng is told of the enlarged picture: indexed colours, 256 of them.
png_image describe(unsigned scale) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture_width * scale);
    image.height = static_cast<png_uint_32>(picture_height * scale);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = palette_entries;
    return image;
}

struct png_file {
    std::vector<std::uint8_t> bytes;
    std::string failure;  // libpng's reason when it wrote nothing
};

// The PNG file of the picture, made in memory: once to learn its size, once to write it.
png_file build_png(std::span<const std::uint8_t> picture, const png_palette& palette,
                   unsigned scale) {
    const std::vector<std::uint8_t> pixels = enlarged(picture, scale);
    png_file png;
    png_image image = describe(scale);
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, palette.data()) ==
        0) {
        png.failure = image.message;
        return png;
    }
    png.bytes.resize(size);
    image = describe(scale);
    if (png_image_write_to_memory(&image, png.bytes.data(), &size, 0, pixels.data(), 0,
                                  palette.data()) == 0) {
        png.bytes.clear();
        png.failure = image.message;
        return png;
    }
    png.bytes.resize(size);
    return png;
}

// The scale from its decimal text: 1 to max_scale, or 0 when the text is anything else.
unsigned parse_scale(std::string_view text) {
    unsigned value = 0;
    if (text.empty() || text.size() > 2) {
        return 0;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max_scale ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 3 || args.size() > 4) {
        std::printf("Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]\n");
        return 1;
    }
    const unsigned scale = args.size() == 4 ? parse_scale(args[3]) : 1;
    if (scale == 0) {
        std::printf("The scale must be a whole number from 1 to %u.\n", max_scale);
        return 1;
    }
    std::vector<std::uint8_t> picture(raw_picture_size, 0);
    file_bytes file;
    const pcx_refusal refusal = read_picture_file(args[1], file) != 0
                                    ? pcx_refusal::not_found
                                    : read_pcx_values(file, picture);
    if (refusal != pcx_refusal::none) {
        std::printf("%s\n", loading_failure(refusal, args[1]).c_str());
        return 2;
    }
    const png_file png = build_png(picture, picture_palette(file), scale);
    if (!png.failure.empty()) {
        std::printf("Cannot write %s: %s\n", args[2].c_str(), png.failure.c_str());
        return 3;
    }
    if (write_new_file(args[2], png.bytes) != 0) {
        std::printf("Cannot write %s\n", args[2].c_str());
        return 3;
    }
    return 0;
}
