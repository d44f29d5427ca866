#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pcx_picture/pcx_picture.hpp"
#include "program_runner.hpp"
#include "rom_image/rom_image.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint32_t big_endian(const bytes& data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) << 24 |
           static_cast<std::uint32_t>(data[at + 1]) << 16 |
           static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

struct chunk {
    std::string type;
    bytes data;
};

// The chunks behind the signature, without checking their CRCs.
std::vector<chunk> chunks_of(const bytes& png) {
    std::vector<chunk> chunks;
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

// The data of a zlib stream made of stored deflate blocks only.
bytes unstore(const bytes& stream) {
    bytes data;
    std::size_t at = 2;
    bool last = false;
    while (!last) {
        last = (stream.at(at) & 1U) != 0;
        EXPECT_EQ(stream.at(at) & 6U, 0U) << "not a stored block";
        const std::size_t length = stream.at(at + 1) | std::size_t{stream.at(at + 2)} << 8;
        at += 5;
        data.insert(data.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return data;
}

TEST(pcx_to_png, writes_every_pixel_enlarged_with_the_cga_colours) {
    const scratch_directory dir;
    bytes picture(raw_picture_size, 0);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        picture[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 200 : i % 16);
    }
    bytes pcx_file(pcx_file_size);
    ASSERT_EQ(write_pcxfile((dir / "5.PCX").string(), picture, pcx_file), 0);

    const auto result = run_program(PCX_TO_PNG_BUILT, {"5.PCX", "page.png", "2"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");

    const bytes png = read_file(dir / "page.png");
    ASSERT_GE(png.size(), 8U);
    EXPECT_EQ(bytes(png.begin(), png.begin() + 8),
              (bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    const auto chunks = chunks_of(png);
    ASSERT_EQ(chunks.size(), 4U);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, (bytes{0, 0, 2, 128, 0, 0, 1, 144, 8, 3, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "PLTE");
    bytes palette(768, 0);
    std::copy(pal.begin(), pal.end(), palette.begin());
    EXPECT_EQ(chunks[1].data, palette);
    EXPECT_EQ(chunks[2].type, "IDAT");
    EXPECT_EQ(chunks[3].type, "IEND");

    bytes expected;
    for (std::size_t y = 0; y < 2 * picture_height; ++y) {
        expected.push_back(0);  // no filter
        for (std::size_t x = 0; x < 2 * picture_width; ++x) {
            expected.push_back(picture[(y / 2) * picture_width + x / 2]);
        }
    }
    EXPECT_EQ(unstore(chunks[2].data), expected);
}

struct refusal {
    std::vector<std::string> arguments;
    int status;
    std::string out;
};

TEST(pcx_to_png, refuses_bad_command_lines_and_missing_pictures) {
    const std::string usage = "Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]\n";
    const std::string bad_scale = "The scale must be a whole number from 1 to 16.\n";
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
