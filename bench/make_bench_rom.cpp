// Writes a ROM image for the end-to-end benchmark: PRG count 32 and CHR count 95 in the
// header, 159 pages behind it, made from the pages of another ROM image. Each repetition
// of a page has its tiles in another order, so that no two pictures are alike.
//
//   art     every page from the sample's character pages: tile art throughout
//   layout  as the header says: 64 pages from the sample's program pages (mostly noise as
//           tiles, as code is), then 95 from its character pages
//   game    every page of a real game's ROM image, in its order, over and over
//   largest the largest image a header can announce, PRG count 32 and CHR count 255: 319
//           pages of a real game's (or the sample's) pages, over and over
//   shared  as large, 319 pages that differ as wholes but share their contents at other
//           offsets, as the pages of many small programs share routines, tables and fonts:
//           each made of pieces of the game's and the sample's pages, a few new bytes
//           between them
//
// And the edits that tilepatch is timed on, made to such an image:
//   tiles   12 tiles redrawn on each of three character pages
//   bank    a new 16 KiB PRG bank inserted after the 16th, so that all behind it moves
//   pieces  a 16 KiB PRG bank made of pieces of the image itself inserted there
//
// Usage: make_bench_rom art|layout SAMPLE.NES OUTPUT.NES
//        make_bench_rom game|largest GAME.NES OUTPUT.NES
//        make_bench_rom shared GAME.NES SAMPLE.NES OUTPUT.NES
//        make_bench_rom tiles|bank|pieces INPUT.NES OUTPUT.NES

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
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
constexpr std::uint8_t largest_chr_count = 255;
constexpr std::size_t bank_size = 16384;
constexpr std::size_t inserted_after = 16;  // PRG banks

// `size` bytes of pieces of `from`, 4 to 511 bytes long, each from anywhere in it, with a
// few new bytes between some of them.
std::vector<std::uint8_t> pieces_of(std::span<const std::uint8_t> from, std::size_t size,
                                    bench::random_bytes& random) {
    const auto below = [&random](std::size_t limit) {
        const std::size_t value =
            std::size_t{random.next()} << 16U | std::size_t{random.next()} << 8U | random.next();
        return value % limit;
    };
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        const std::size_t length = random.next() % 2 == 0 ? 4 + below(60) : 64 + below(448);
        const std::size_t at = below(from.size() - length);
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
                   from.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (random.next() % 4 == 0) {
            for (std::size_t n = 1 + below(8); n > 0; --n) {
                out.push_back(random.next());
            }
        }
    }
    out.resize(size);
    return out;
}

int write_image(const char* name, const std::vector<std::uint8_t>& image) {
    unique_file out = open_for_writing(name);
    if (!out || write_block(out.get(), image) != 0 || close_file(out) != 0) {
        std::fprintf(stderr, "make_bench_rom: cannot write %s\n", name);
        return 1;
    }
    return 0;
}

// The edits: tiles redrawn, or a bank of new code inserted.
int edit(std::string_view kind, const char* input, const char* output) {
    const unique_file in = open_for_reading(input);
    auto image = in ? allocate_buffer(filesize(in.get())) : std::nullopt;
    if (!image || read_block(in.get(), *image) != 0 ||
        image->size() < bench::header_size + (prg_pages + 237) * bench::page_size) {
        std::fprintf(stderr, "make_bench_rom: cannot read %s, or it is too small\n", input);
        return 1;
    }
    bench::random_bytes random(2024);
    if (kind == "tiles") {
        for (const std::size_t page : {prg_pages + 6, prg_pages + 86, prg_pages + 236}) {
            const std::size_t first = bench::header_size + page * bench::page_size + 0x40 * 16;
            for (std::size_t at = first; at < first + 12 * bench::tile_size; ++at) {
                (*image)[at] = static_cast<std::uint8_t>(~(*image)[at]);
            }
        }
    } else {
        std::vector<std::uint8_t> bank(bank_size);
        if (kind == "pieces") {
            bank = pieces_of(std::span(*image).subspan(bench::header_size), bank_size, random);
        } else {
            for (auto& byte : bank) {
                byte = random.next();
            }
        }
        image->insert(image->begin() + static_cast<std::ptrdiff_t>(bench::header_size +
                                                                   inserted_after * bank_size),
                      bank.begin(), bank.end());
    }
    return write_image(output, *image);
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view kind = arguments.size() >= 4 ? arguments[1] : "";
    if ((kind != "art" && kind != "layout" && kind != "game" && kind != "largest" &&
         kind != "shared" && kind != "tiles" && kind != "bank" && kind != "pieces") ||
        arguments.size() != (kind == "shared" ? 5U : 4U)) {
        std::fprintf(stderr,
                     "Usage: make_bench_rom art|layout SAMPLE.NES OUTPUT.NES\n"
                     "       make_bench_rom game|largest GAME.NES OUTPUT.NES\n"
                     "       make_bench_rom shared GAME.NES SAMPLE.NES OUTPUT.NES\n"
                     "       make_bench_rom tiles|bank|pieces INPUT.NES OUTPUT.NES\n");
        return 1;
    }
    if (kind == "tiles" || kind == "bank" || kind == "pieces") {
        return edit(kind, arguments[2], arguments[3]);
    }
    std::vector<std::uint8_t> image(bench::header_size, 0);
    std::copy(magic.begin(), magic.end(), image.begin());
    image[4] = prg_count;
    image[5] = kind == "largest" || kind == "shared" ? largest_chr_count : chr_count;
    const auto append = [&image](const std::vector<bench::page>& from, std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            const auto page =
                bench::rotated_tiles(from[n % from.size()], (n / from.size()) * tile_shift);
            image.insert(image.end(), page.begin(), page.end());
        }
    };
    if (kind == "shared") {
        std::vector<std::uint8_t> pool;
        for (const char* name : {arguments[2], arguments[3]}) {
            for (const auto& page : bench::pages_of_file(name)) {
                pool.insert(pool.end(), page.begin(), page.end());
            }
        }
        if (pool.size() < bench::page_size) {
            std::fprintf(stderr, "make_bench_rom: no pages in %s nor %s\n", arguments[2],
                         arguments[3]);
            return 1;
        }
        bench::random_bytes random(2029);
        const auto pages =
            pieces_of(pool, (prg_pages + largest_chr_count) * bench::page_size, random);
        image.insert(image.end(), pages.begin(), pages.end());
        return write_image(arguments[4], image);
    }
    if (kind == "largest") {
        auto pages = bench::pages_of_file(arguments[2]);
        if (pages.empty()) {
            pages = bench::sample_parts(arguments[2]).character;
        }
        append(pages, prg_pages + largest_chr_count);
    } else if (kind == "game") {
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
    return write_image(arguments[3], image);
}
