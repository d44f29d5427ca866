#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

// The committed sample ROM image must be what its generator writes today, so that the
// art in the generator and the file in the repository never drift apart.
TEST(sample_rom, committed_image_matches_its_generator) {
    const std::filesystem::path directory = SAMPLE_ROM_BUILD_DIR;
    const std::filesystem::path output = directory / "SAMPLE.NES";
    std::filesystem::remove(output);
    const auto result = run_program(MAKE_SAMPLE_ROM_BUILT, {output.string()}, directory);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");

    const std::vector<std::uint8_t> generated = read_file(output);
    const std::vector<std::uint8_t> committed = read_file(SAMPLE_ROM_COMMITTED);
    ASSERT_EQ(generated.size(), committed.size());
    const auto difference = std::mismatch(generated.begin(), generated.end(), committed.begin());
    EXPECT_TRUE(difference.first == generated.end())
        << "first difference at byte " << (difference.first - generated.begin())
        << "; run make_sample_rom sample/SAMPLE.NES and commit the result";
}

}  // namespace
