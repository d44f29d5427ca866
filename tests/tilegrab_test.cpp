#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "test_images.hpp"

namespace {

TEST(tilegrab, writes_every_page_of_the_example) {
    const scratch_directory dir;
    const auto image = complete_rom(2, 1);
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
