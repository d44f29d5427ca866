// The per-page work of both programs, each on four inputs: a page of real tile art, random
// bytes, the worst case for the run-length coder (pixels alternating between two values
// from 0xC0 up, two bytes per pixel in the file), and a page of real program code.
//
// The page functions get those inputs as pages: the tile art page, random page bytes, for
// the worst case the page whose tile sheet alternates between 1 and 2 (the worst case
// among pictures drawn from a page), and the program page. The picture functions get
// pictures: the tile art page drawn, 64,000 random bytes, the alternating picture, and
// the program page drawn, whose tile sheet is noise of the values 0 to 3.
//
// All but the worst case come in 64 variants (the page's tiles in other orders, other
// random bytes, other program pages), taken in turn: run on one and the same input, the
// branch predictor would learn it by heart, which no run of the programs allows. With 16
// it still learned enough of them to make the decoding of program code look a third
// faster than it is in tileput.
//
// And the reading of tilegrab's --colors and --nes-palette: colour numbers, against a 16 KiB
// PPU memory dump and a .pal file of 1,536 bytes read from files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_pages.hpp"
#include "file_io/file_io.hpp"
#include "nes_colours/nes_colours.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

struct inputs {
    std::vector<std::uint8_t> image;    // a header and one page
    std::vector<std::uint8_t> picture;  // raw_picture_size bytes
    std::vector<std::uint8_t> pcx;      // the file built from the picture
};

std::vector<std::uint8_t> image_of(const bench::page& page) {
    std::vector<std::uint8_t> image(header_size + page.size(), 0);
    std::copy(page.begin(), page.end(), image.begin() + header_size);
    return image;
}

std::vector<std::uint8_t> pcx_of(const std::vector<std::uint8_t>& picture) {
    std::vector<std::uint8_t> file(pcx_file_size);
    file.resize(build_pcxfile(picture, file));
    return file;
}

constexpr std::size_t variants = 64;
constexpr std::size_t tile_shift = 37;  // prime to 512 tiles: every variant differs

inputs from_page(const bench::page& page) {
    inputs in{image_of(page), std::vector<std::uint8_t>(raw_picture_size, 0), {}};
    page_to_picture(in.image, 1, in.picture);
    in.pcx = pcx_of(in.picture);
    return in;
}

// The sample's character page, where its tile art lives.
std::vector<inputs> tile_art() {
    const auto page = bench::sample_parts(TILES_SAMPLE_ROM).character.front();
    std::vector<inputs> all;
    for (std::size_t v = 0; v < variants; ++v) {
        all.push_back(from_page(bench::rotated_tiles(page, v * tile_shift)));
    }
    return all;
}

// The sample's program pages, as the programs meet code.
std::vector<inputs> program_code() {
    const auto pages = bench::sample_parts(TILES_SAMPLE_ROM).program;
    std::vector<inputs> all;
    for (std::size_t v = 0; v < variants; ++v) {
        const auto& page = pages[v % pages.size()];
        all.push_back(from_page(bench::rotated_tiles(page, (v / pages.size()) * tile_shift)));
    }
    return all;
}

std::vector<inputs> random_input() {
    std::vector<inputs> all;
    for (std::size_t v = 0; v < variants; ++v) {
        bench::random_bytes random(12345 + static_cast<std::uint32_t>(v));
        bench::page page(bench::page_size);
        for (auto& byte : page) {
            byte = random.next();
        }
        std::vector<std::uint8_t> picture(raw_picture_size, 0);
        for (std::size_t i = 0; i < picture_pixels; ++i) {
            picture[i] = random.next();
        }
        all.push_back({image_of(page), picture, pcx_of(picture)});
    }
    return all;
}

std::vector<inputs> worst_case() {
    // Every row starts with the other value than the row above it, so that no row or tile
    // row repeats the one before and every pixel is a code of its own.
    bench::page page(bench::page_size);
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Plane 0 0b01010101 and plane 1 0b10101010: pixels 2, 1, 2, 1, ...; the other
        // way round in odd tile rows.
        const std::size_t in_tile = i % bench::tile_size;
        const bool odd_row = (in_tile % bench::plane_size) % 2 == 1;
        const bool plane_0 = in_tile < bench::plane_size;
        page[i] = plane_0 != odd_row ? 0x55 : 0xAA;
    }
    std::vector<std::uint8_t> picture(raw_picture_size, 0);
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        const std::size_t y = i / picture_width;
        picture[i] = (i + y) % 2 == 0 ? 0xC0 : 0xC1;
    }
    return {{image_of(page), picture, pcx_of(picture)}};
}

const std::vector<inputs>& input(std::int64_t kind) {
    static const std::array<std::vector<inputs>, 4> all = {tile_art(), random_input(), worst_case(),
                                                           program_code()};
    return all.at(static_cast<std::size_t>(kind));
}

double mean_file_size(const std::vector<inputs>& all) {
    double total = 0;
    for (const auto& in : all) {
        total += static_cast<double>(in.pcx.size());
    }
    return total / static_cast<double>(all.size());
}

void name_input(benchmark::internal::Benchmark* bench) {
    bench->ArgName("input")->Arg(0)->Arg(1)->Arg(2)->Arg(3);
}

void set_label(benchmark::State& state) {
    static constexpr std::array<const char*, 4> labels = {"tile art", "random bytes",
                                                          "alternating from 0xC0", "program code"};
    state.SetLabel(labels.at(static_cast<std::size_t>(state.range(0))));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench::page_size));
}

void page_to_picture_bench(benchmark::State& state) {
    const auto& all = input(state.range(0));
    std::vector<std::uint8_t> picture(raw_picture_size, 0);
    std::size_t v = 0;
    for (auto _ : state) {
        page_to_picture(all[v++ % all.size()].image, 1, picture);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    set_label(state);
}
BENCHMARK(page_to_picture_bench)->Name("page_to_picture")->Apply(name_input);

void picture_to_page_bench(benchmark::State& state) {
    const auto& all = input(state.range(0));
    auto image = all.front().image;
    std::size_t v = 0;
    for (auto _ : state) {
        picture_to_page(all[v++ % all.size()].picture, 1, image);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    set_label(state);
}
BENCHMARK(picture_to_page_bench)->Name("picture_to_page")->Apply(name_input);

// tileput's packing in each layout, the guard's counts of every layout included.
void picture_to_page_counting_bench(benchmark::State& state) {
    const auto& all = input(state.range(0));
    auto image = all.front().image;
    const auto layout = every_layout.at(static_cast<std::size_t>(state.range(1)));
    std::size_t v = 0;
    for (auto _ : state) {
        const layout_changes changes =
            picture_to_page_counting(all[v++ % all.size()].picture, 1, image, layout);
        benchmark::DoNotOptimize(changes);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    set_label(state);
}
// layout: 0 rows, 1 tables, 2 8x16.
BENCHMARK(picture_to_page_counting_bench)
    ->Name("picture_to_page_counting")
    ->ArgNames({"input", "layout"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}});

void build_pcxfile_bench(benchmark::State& state) {
    const auto& all = input(state.range(0));
    std::vector<std::uint8_t> file(pcx_file_size);
    std::size_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_pcxfile(all[v++ % all.size()].picture, file));
        benchmark::ClobberMemory();
    }
    set_label(state);
    state.counters["file_bytes"] = mean_file_size(all);
}
BENCHMARK(build_pcxfile_bench)->Name("build_pcxfile")->Apply(name_input);

// Decodes a picture file held in memory, as the programs decode it once it is read.
void read_pcxfile_bench(benchmark::State& state) {
    auto all = input(state.range(0));
    std::vector<std::uint8_t> picture(raw_picture_size, 0);
    std::size_t v = 0;
    for (auto _ : state) {
        if (read_pcx_values(all[v++ % all.size()].pcx, picture) != pcx_refusal::none) {
            state.SkipWithError("the file was refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    set_label(state);
    state.counters["file_bytes"] = mean_file_size(all);
}
BENCHMARK(read_pcxfile_bench)->Name("read_pcxfile")->Apply(name_input);

// The plan of a run's colour options, as tilegrab reads it before it opens the ROM image;
// with files, each read once per run, as the program reads them.
void read_colour_plan_bench(benchmark::State& state) {
    constexpr std::size_t dump_size = 16384;
    const std::string dump = "colours-bench-ppu.bin";
    const std::string pal = "colours-bench.pal";
    const bool files = state.range(0) == 1;
    if (files) {
        bench::random_bytes random(7);
        std::vector<std::uint8_t> bytes(dump_size);
        for (auto& byte : bytes) {
            byte = random.next();
        }
        for (const auto& [name, size] : {std::pair{dump, dump_size}, {pal, pal_emphasis_size}}) {
            unique_file out = open_for_writing(name);
            if (!out || write_block(out.get(), std::span(bytes).first(size)) != 0 ||
                close_file(out) != 0) {
                state.SkipWithError("cannot write the files in the current directory");
                return;
            }
        }
    }
    const std::string argument = files ? "@" + dump + ":1" : "0F,20,10,16";
    const std::vector<std::string_view> colours = {argument};
    const std::optional<std::string_view> palette =
        files ? std::optional<std::string_view>(pal) : std::nullopt;
    for (auto _ : state) {
        const plan_reading reading = read_colour_plan(colours, palette);
        if (reading.refusal) {
            state.SkipWithError(reading.refusal->words.c_str());
            break;
        }
        benchmark::DoNotOptimize(reading.plan.palette.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(files ? "a 16 KiB dump and a .pal file of 1,536 bytes" : "colour numbers");
    if (files && (remove_file(dump) != 0 || remove_file(pal) != 0)) {
        state.SkipWithError("cannot remove the files");
    }
}
BENCHMARK(read_colour_plan_bench)->Name("read_colour_plan")->ArgName("files")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
