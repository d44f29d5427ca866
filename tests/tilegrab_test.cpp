#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

// A complete image whose header announces 2 x 16 KiB of PRG and 8 KiB of CHR data.
std::vector<std::uint8_t> example_image() {
    std::vector<std::uint8_t> image(16 + 2 * 16384 + 8192);
    image[0] = 'N';
    image[1] = 'E';
    image[2] = 'S';
    image[3] = 0x1A;
    image[4] = 2;
    image[5] = 1;
    for (std::size_t i = 16; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 8192);
    }
    return image;
}

TEST(tilegrab, writes_every_page_of_the_example) {
    const scratch_directory dir;
    const auto image = example_image();
    write_file(dir / "GAME.NES", image);
    const auto result = run_program(tilegrab_program(), {"GAME.NES"}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "TILEGRAB v1.0 - NES tile pages to PCX pictures\n"
              "Allocating 40976 bytes of memory...Ok\n"
              "Allocating memory for pcx buffer...Ok\n"
              "Allocating memory for temporary data...Ok\n"
              "Dumping file to memory...Ok\n"
              "Validating...Ok\n"
              "CODE: 32768 bytes, CHR: 8192 bytes (as reported by NES file)\n"
              "Dumping 5 CHR pages\n"
              "Writing 1.PCX...Ok\n"
              "Writing 2.PCX...Ok\n"
              "Writing 3.PCX...Ok\n"
              "Writing 4.PCX...Ok\n"
              "Writing 5.PCX...Ok\n");
    EXPECT_EQ(read_file(dir / "GAME.NES"), image);
}

}  // namespace
