#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nes_colours/nes_colours.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "program_runner.hpp"
#include "rom_image/rom_image.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::size_t png_colours = 256;

// Needs at + 3 to lie inside the data. The casts come before the shifts because a byte of 0x80 or
// more, promoted to a 32-bit int, would not fit once shifted by 24.
std::uint32_t big_endian(const bytes& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) << 24 |
           static_cast<std::uint32_t>(data[at + 1]) << 16 |
           static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

struct chunk {
    std::string type;
    bytes data;
};

// The chunks behind the signature; libpng checks their CRCs when it reads the file.
std::vector<chunk> chunks_of(const bytes& png) {
    std::vector<chunk> chunks;
    // Length, type and CRC take 4 bytes each, so 12 bytes is the smallest chunk. IHDR, with 13
    // bytes of data, fills 8 to 32, and the next chunk starts at 33.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = big_endian(png, at);
        chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                      png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                          bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

// The types of the chunks that a reader must understand (an upper-case first letter), in
// file order, one IDAT standing for a run of them.
std::vector<std::string> critical_types(const std::vector<chunk>& chunks) {
    std::vector<std::string> types;
    for (const chunk& c : chunks) {
        const bool critical = c.type[0] >= 'A' && c.type[0] <= 'Z';
        // Only neighbouring IDATs fold into one. A second PLTE, or an IDAT behind another critical
        // chunk, is listed again and makes the caller's comparison fail.
        if (critical && (types.empty() || types.back() != c.type || c.type != "IDAT")) {
            types.push_back(c.type);
        }
    }
    return types;
}

// A PNG file as libpng reads it: its size, its colour map and each pixel's index in it.
struct decoded_png {
    std::string failure;  // libpng's reason when it could not read the file
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t colours = 0;
    bytes palette;  // red, green, blue each
    bytes indices;
};

decoded_png decode(const bytes& png) {
    decoded_png decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        decoded.failure = image.message;
        return decoded;
    }
    // Has to be set between the two libpng calls, because the first one fills in the file's own
    // format. This one asks for an index byte per pixel and three bytes per colour map entry.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.indices.resize(std::size_t{image.width} * image.height);
    decoded.palette.resize(3 * png_colours);
    if (png_image_finish_read(&image, nullptr, decoded.indices.data(), 0, decoded.palette.data()) ==
        0) {
        decoded.failure = image.message;
        return decoded;
    }
    decoded.colours = image.colormap_entries;
    return decoded;
}

// The CGA colours, then black; with `colours`, entries 0 to 3 those, as tilegrab's
// --colors writes them.
bytes cga_palette(const value_colours& colours = standard_value_colours) {
    bytes palette(3 * png_colours, 0);
    std::copy(pal.begin(), pal.end(), palette.begin());
    std::copy(colours.begin(), colours.end(), palette.begin());
    return palette;
}

// The picture's values, each pixel a square of `scale` x `scale`.
bytes enlarged(const bytes& picture, std::size_t scale) {
    bytes pixels;
    for (std::size_t y = 0; y < scale * picture_height; ++y) {
        for (std::size_t x = 0; x < scale * picture_width; ++x) {
            // At scale 2, output pixel (5, 3) takes picture pixel (2, 1). The scale must not be 0.
            pixels.push_back(picture[(y / scale) * picture_width + x / scale]);
        }
    }
    return pixels;
}

// An indexed PNG of 8 bits per pixel, the picture's values kept, with `palette`.
void expect_png_of(const bytes& png, const bytes& picture, std::size_t scale,
                   const bytes& palette = cga_palette()) {
    ASSERT_GE(png.size(), 8U);
    EXPECT_EQ(bytes(png.begin(), png.begin() + 8),
              (bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    const auto chunks = chunks_of(png);
    EXPECT_EQ(critical_types(chunks), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    ASSERT_FALSE(chunks.empty());
    const auto width = static_cast<std::uint32_t>(scale * picture_width);
    const auto height = static_cast<std::uint32_t>(scale * picture_height);
    bytes header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0};  // 8 bits, indexed, not interlaced
    for (std::size_t i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    EXPECT_EQ(chunks[0].data, header);

    const decoded_png decoded = decode(png);
    ASSERT_EQ(decoded.failure, "");
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.colours, png_colours);
    EXPECT_EQ(decoded.palette, palette);
    EXPECT_TRUE(decoded.indices == enlarged(picture, scale)) << "the pixels differ";
}

struct scale_case {
    // Empty when the argument is left out, which must act as scale 1.
    std::vector<std::string> scale_argument;
    std::size_t scale;
};

TEST(pcx_to_png, writes_every_pixel_enlarged_with_the_cga_colours) {
    bytes picture(raw_picture_size, 0);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        // The value 200 lies past the CGA colours and shows as black, like 0, so only the index
        // comparison tells the two apart. Both its top bits are set, so the PCX file needs a count
        // byte even for a single one.
        picture[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 200 : i % 16);
    }
    const std::vector<scale_case> cases = {{{}, 1}, {{"2"}, 2}, {{"16"}, 16}};
    for (const scale_case& c : cases) {
        SCOPED_TRACE(c.scale);
        const scratch_directory dir;
        bytes pcx_file(pcx_file_size);
        ASSERT_EQ(write_pcxfile((dir / "5.PCX").string(), picture, pcx_file), 0);
        std::vector<std::string> arguments = {"5.PCX", "page.png"};
        arguments.insert(arguments.end(), c.scale_argument.begin(), c.scale_argument.end());

        const auto result = run_program(PCX_TO_PNG_BUILT, arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.out;
        EXPECT_EQ(result.out, "");
        expect_png_of(read_file(dir / "page.png"), picture, c.scale);
    }
}

// The colours are the picture file's own: those at its end, as --colors writes them, and
// the CGA colours where the file ends without a palette.
TEST(pcx_to_png, takes_the_colours_of_the_picture_file) {
    bytes picture(raw_picture_size, 0);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        picture[i] = static_cast<std::uint8_t>(i % 5);
    }
    const value_colours chosen = {0x10, 0x20, 0x30, 0xFF, 0xFE, 0xFD,
                                  0x01, 0x80, 0x02, 0x7F, 0x00, 0xC0};
    const scratch_directory dir;
    bytes pcx_file(pcx_file_size);
    ASSERT_EQ(write_pcxfile((dir / "5.PCX").string(), picture, pcx_file, chosen), 0);
    auto result = run_program(PCX_TO_PNG_BUILT, {"5.PCX", "chosen.png"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    expect_png_of(read_file(dir / "chosen.png"), picture, 1, cga_palette(chosen));

    bytes file = read_file(dir / "5.PCX");
    file.resize(file.size() - pcx_trailer_size);
    write_file(dir / "4.PCX", file);
    result = run_program(PCX_TO_PNG_BUILT, {"4.PCX", "bare.png"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    expect_png_of(read_file(dir / "bare.png"), picture, 1);
}

// The README's pictures show the sample's CHR page, page 5, as tilegrab draws it, in the
// rows and the tables layouts, and in Escape from Pong's colours (0F,20,10,16, what its
// start-up code writes at $3F00), at twice its size; tools/readme_picture.sh makes them
// again.
TEST(pcx_to_png, readme_pictures_show_the_sample_chr_page) {
    const bytes rom = read_file(SAMPLE_ROM_COMMITTED);
    ASSERT_EQ(page_count(rom.size()), 5U);
    bytes picture(raw_picture_size, 0);
    page_to_picture(rom, 5, picture);
    expect_png_of(read_file(README_PICTURE_COMMITTED), picture, 2);
    expect_png_of(read_file(README_GAME_COLOURS_PICTURE_COMMITTED), picture, 2,
                  cga_palette(colours_of({0x0F, 0x20, 0x10, 0x16}, built_in_palette())));
    page_to_picture(rom, 5, picture, tile_layout::tables);
    expect_png_of(read_file(README_TABLES_PICTURE_COMMITTED), picture, 2);
}

struct refusal {
    std::vector<std::string> arguments;
    int status;
    std::string out;
};

TEST(pcx_to_png, refuses_bad_command_lines_and_missing_pictures) {
    const std::string usage = "Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]\n";
    const std::string bad_scale = "The scale must be a whole number from 1 to 16.\n";
    // 0 and 17 lie just outside the range. No case has a 1.PCX in its fresh directory, so status 1
    // for a bad scale also shows that the scale is checked before the picture is looked for.
    const std::vector<refusal> cases = {
        {{}, 1, usage},
        {{"1.PCX"}, 1, usage},
        {{"1.PCX", "1.png", "2", "3"}, 1, usage},
        {{"1.PCX", "1.png", "0"}, 1, bad_scale},
        {{"1.PCX", "1.png", "17"}, 1, bad_scale},
        {{"1.PCX", "1.png", "2x"}, 1, bad_scale},
        {{"1.PCX", "1.png", ""}, 1, bad_scale},
        {{"1.PCX", "1.png"}, 2, "Failed!\nCouldn't find file: 1.PCX\n"},
    };
    for (const refusal& c : cases) {
        const scratch_directory dir;
        const auto result = run_program(PCX_TO_PNG_BUILT, c.arguments, dir.path());
        EXPECT_EQ(result.status, c.status) << c.arguments.size();
        EXPECT_EQ(result.out, c.out);
        EXPECT_FALSE(std::filesystem::exists(dir / "1.png"));
    }
}

}  // namespace
