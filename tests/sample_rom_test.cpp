#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/constants.hpp"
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

// The pattern memory that jsnes dumps from the CHR-RAM sample (committed beside it, and
// held to a fresh dump by the interop tests) holds the sample's own tiles where the
// start-up routine is meant to copy them: whole tiles as they are, the font's glyphs with
// plane 0 written twice or with plane 1 empty, and nothing elsewhere.
TEST(sample_rom, the_chr_ram_samples_routine_copies_the_tiles_it_means_to) {
    constexpr std::size_t tile = model::tile_bytes;
    constexpr std::size_t plane = model::plane_distance;
    enum class second_plane { its_own, the_first, empty };
    struct copied {
        std::size_t ppu;
        std::size_t first_tile;  // in the CHR page of SAMPLE.NES
        std::size_t count;
        second_plane plane1;
    };
    const std::vector<copied> copies = {
        {0x0000, 0x00, 12, second_plane::its_own},    // ground tiles
        {0x0200, 0x20, 64, second_plane::the_first},  // the font
        {0x1000, 0x100, 16, second_plane::its_own},   // sprites
        {0x1100, 0x120, 16, second_plane::its_own},   // sprites
        {0x1300, '0', 10, second_plane::empty},       // the digits again
    };
    const std::vector<std::uint8_t> sample = read_file(SAMPLE_ROM_COMMITTED);
    const auto chr = sample.end() - static_cast<std::ptrdiff_t>(model::chr_unit);
    std::vector<std::uint8_t> expected(model::page_size, 0);  // both pattern tables
    for (const copied& c : copies) {
        for (std::size_t i = 0; i < c.count; ++i) {
            const auto from = chr + static_cast<std::ptrdiff_t>((c.first_tile + i) * tile);
            const auto to = expected.begin() + static_cast<std::ptrdiff_t>(c.ppu + i * tile);
            std::copy(from, from + plane, to);
            if (c.plane1 == second_plane::its_own) {
                std::copy(from + plane, from + tile, to + plane);
            } else if (c.plane1 == second_plane::the_first) {
                std::copy(from, from + plane, to + plane);
            }
        }
    }
    EXPECT_TRUE(read_file(CHR_RAM_DUMP_COMMITTED) == expected);
}

}  // namespace
