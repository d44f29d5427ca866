#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

// The committed sample ROM images must be what their generator writes today, so that the
// art and the code in the generator and the files in the repository never drift apart.
TEST(sample_rom, committed_images_match_their_generator) {
    const std::filesystem::path directory = SAMPLE_ROM_BUILD_DIR;
    struct sample {
        std::filesystem::path output;
        std::filesystem::path committed;
    };
    const std::vector<sample> samples = {
        {directory / "SAMPLE.NES", SAMPLE_ROM_COMMITTED},
        {directory / "CHRRAM.NES", CHR_RAM_SAMPLE_COMMITTED},
    };
    for (const sample& s : samples) {
        std::filesystem::remove(s.output);
    }
    const auto result = run_program(
        MAKE_SAMPLE_ROM_BUILT, {samples[0].output.string(), samples[1].output.string()}, directory);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");

    for (const sample& s : samples) {
        SCOPED_TRACE(s.committed.filename().string());
        const std::vector<std::uint8_t> generated = read_file(s.output);
        const std::vector<std::uint8_t> committed = read_file(s.committed);
        ASSERT_EQ(generated.size(), committed.size());
        const auto difference =
            std::mismatch(generated.begin(), generated.end(), committed.begin());
        EXPECT_TRUE(difference.first == generated.end())
            << "first difference at byte " << (difference.first - generated.begin())
            << "; run make_sample_rom sample/SAMPLE.NES sample/CHRRAM.NES and commit the result";
    }
}

}  // namespace
