// Writes a ROM image for the end-to-end benchmark: PRG count 32 and CHR count 95 in the
// header, 159 pages behind it, made from the pages of another ROM image. Each repetition
// of a page has its tiles in another order, so that no two pictures are alike.
//
//   art     every page from the sample's character pages: tile art throughout
//   layout  as the header says: 64 pages from the sample's program pages (mostly noise as
//           tiles, as code is), then 95 from its character pages
//   game    every page of a real game's ROM image, in its order, over and over
//
// Usage: make_bench_rom art|layout SAMPLE.NES OUTPUT.NES
//        make_bench_rom game GAME.NES OUTPUT.NES

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_pages.hpp"
#include "file_io/file_io.hpp"

namespace {

constexpr std::uint8_t prg_count = 32;
constexpr std::uint8_t chr_count = 95;
constexpr std::size_t prg_pages = 2 * prg_count;
constexpr std::size_t image_pages = prg_pages + chr_count;
constexpr std::array<std::uint8_t, 4> magic = {0x4E, 0x45, 0x53, 0x1A};
constexpr std::size_t tile_shift = 37;  // any shift that is prime to 512 tiles

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view kind = arguments.size() == 4 ? arguments[1] : "";
    if (kind != "art" && kind != "layout" && kind != "game") {
        std::fprintf(stderr,
                     "Usage: make_bench_rom art|layout SAMPLE.NES OUTPUT.NES\n"
                     "       make_bench_rom game GAME.NES OUTPUT.NES\n");
        return 1;
    }
    std::vector<std::uint8_t> image(bench::header_size, 0);
    std::copy(magic.begin(), magic.end(), image.begin());
    image[4] = prg_count;
    image[5] = chr_count;
    const auto append = [&image](const std::vector<bench::page>& from, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            const auto page =
                bench::rotated_tiles(from[n % from.size()], (n / from.size()) * tile_shift);
            image.insert(image.end(), page.begin(), page.end());
        }
    };
    if (kind == "game") {
        const auto game = bench::pages_of_file(arguments[2]);
        if (game.empty()) {
            std::fprintf(stderr, "make_bench_rom: no pages in %s\n", arguments[2]);
            return 1;
        }
        append(game, image_pages);
    } else {
        const auto sample = bench::sample_parts(arguments[2]);
        if (kind == "art") {
            append(sample.character, image_pages);
        } else {
            append(sample.program, prg_pages);
            append(sample.character, chr_count);
        }
    }
    unique_file out = open_for_writing(arguments[3]);
    if (!out || write_block(out.get(), image) != 0 || close_file(out) != 0) {
        std::fprintf(stderr, "make_bench_rom: cannot write %s\n", arguments[3]);
        return 1;
    }
    return 0;
}
