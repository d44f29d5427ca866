#include "tilefind/words.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "page_map/tile_list.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/command_line.hpp"

namespace {

constexpr option_set options{.layout = false, .table = true};
constexpr int address_digits = 4;
constexpr int page_byte_digits = 4;

[[nodiscard]] std::string file_offset_text(std::uint64_t offset) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "$%06" PRIX64, offset);
    return text.data();
}

[[nodiscard]] std::string addresses_text(const dump_tiles& dump, std::size_t first,
                                         std::size_t count) {
    return "PPU " + dollar_hex(dump.address_of(first), address_digits) + "-" +
           dollar_hex(dump.address_of(first + count) - 1, address_digits);
}

[[nodiscard]] std::size_t count_of(const search_result& result, tile_finding finding) {
    return static_cast<std::size_t>(std::ranges::count(result.findings, finding));
}

// A byte of the data behind the header: the page it is in, 1 for the first, and where in it.
struct page_place {
    std::uint32_t page = 0;
    unsigned byte = 0;
    bool in_picture = false;
};

[[nodiscard]] page_place place_of(std::uint64_t offset, std::uint64_t data_size) {
    const auto page = static_cast<std::uint32_t>(offset / page_size + 1);
    return {.page = page,
            .byte = static_cast<unsigned>(offset % page_size),
            .in_picture = page <= page_count(header_size + data_size)};
}

constexpr const char* no_picture_text = "bytes in no picture";

// "2.PCX tiles $040-$07F", "2.PCX tiles $1E0-$1FF and 3.PCX tiles $000-$01F"
[[nodiscard]] std::string grid_place_text(const page_place& start, const page_place& end) {
    const auto tiles = [](const page_place& place, unsigned first, unsigned last) {
        return picture_name(place.page) + " tiles " + tile_name(static_cast<std::uint16_t>(first)) +
               "-" + tile_name(static_cast<std::uint16_t>(last));
    };
    const unsigned first = start.byte / tile_bytes;
    const unsigned last = end.byte / tile_bytes;
    if (start.page == end.page) {
        return tiles(start, first, last);
    }
    const std::string rest = end.in_picture ? tiles(end, 0, last) : std::string(no_picture_text);
    return tiles(start, first, sheet_tiles - 1) + " and " + rest;
}

// "3.PCX from its byte $0A08", "2.PCX from its byte $1E08 to 3.PCX byte $0207"
[[nodiscard]] std::string byte_place_text(const page_place& start, const page_place& end) {
    std::string text =
        picture_name(start.page) + " from its byte " + dollar_hex(start.byte, page_byte_digits);
    if (start.page == end.page) {
        return text;
    }
    if (!end.in_picture) {
        return text + " on into " + no_picture_text;
    }
    return text + " to " + picture_name(end.page) + " byte " +
           dollar_hex(end.byte, page_byte_digits);
}

[[nodiscard]] std::string place_text(const tile_run& run, std::uint64_t data_size) {
    const std::size_t width = run.form == tile_form::whole ? tile_bytes : plane_bytes;
    const std::uint64_t last = run.offset + run.count * width - 1;
    const page_place start = place_of(run.offset, data_size);
    const page_place end = place_of(last, data_size);
    const auto off_grid = static_cast<unsigned>(run.offset % tile_bytes);
    std::string text;
    if (!start.in_picture) {
        text = "in no picture";
    } else if (run.form == tile_form::whole && off_grid == 0) {
        return grid_place_text(start, end);
    } else {
        text = byte_place_text(start, end);
    }
    if (run.form == tile_form::whole && off_grid != 0) {
        text += ", " + counted(off_grid, "byte") + " off the tile grid";
    }
    return text;
}

// The tiles not found, in ranges that a blank tile may bridge, as the runs are.
[[nodiscard]] std::vector<std::string> not_found_lines(const dump_tiles& dump,
                                                       const search_result& result) {
    std::vector<std::string> lines;
    const std::vector<tile_finding>& findings = result.findings;
    for (std::size_t n = 0; n < findings.size(); ++n) {
        if (findings[n] != tile_finding::nowhere) {
            continue;
        }
        std::size_t last = n;
        for (std::size_t m = n + 1; m < findings.size() && (findings[m] == tile_finding::nowhere ||
                                                            findings[m] == tile_finding::blank);
             ++m) {
            if (findings[m] == tile_finding::nowhere) {
                last = m;
            }
        }
        const std::size_t count = last - n + 1;
        lines.push_back(addresses_text(dump, n, count) + " (" + counted(count, "tile") + ")\n");
        n = last;
    }
    if (!lines.empty()) {
        lines.insert(lines.begin(), "Not found, likely compressed or built at run time:\n");
    }
    return lines;
}

}  // namespace

std::string usage_text() {
    return "Usage: TILEFIND <filename> <dump> [--table 1]\n\n"
           "dump          = the PPU's pattern memory as an emulator dumps it: 8192\n"
           "                bytes (both pattern tables), 4096 (one pattern table) or\n"
           "                16384 (the whole PPU memory, the pattern tables first).\n" +
           options_text(options);
}

std::string dump_size_line(const std::string& name, std::uint64_t size) {
    return "Sorry, " + name + " holds " + counted(size, "byte") +
           ": a PPU dump holds 8192 (both pattern tables), 4096 (one pattern table) or 16384 "
           "(the whole PPU memory)\n";
}

std::string table_size_line(const std::string& name, std::uint64_t size) {
    return "Sorry, --table is for a dump of one pattern table, 4096 bytes: " + name + " holds " +
           counted(size, "byte") + "\n";
}

std::string read_failed_text(const std::string& name) {
    return "Failed!\nCouldn't read file: " + name;
}

std::string looking_line(const dump_tiles& dump, const search_result& result,
                         std::uint64_t data_size) {
    const std::size_t wanted = result.findings.size() - count_of(result, tile_finding::blank);
    return "Looking for " + counted(wanted, "non-blank tile") + " of " +
           addresses_text(dump, 0, dump.tiles.size()) + " in the " + counted(data_size, "byte") +
           " behind the header\n";
}

std::string run_line(const dump_tiles& dump, const tile_run& run, std::uint64_t data_size) {
    const char* form = run.form == tile_form::one_bit ? ", 1-bit" : "";
    return addresses_text(dump, run.first, run.count) + " (" + counted(run.count, "tile") + form +
           "): file offset " + file_offset_text(header_size + run.offset) + ", " +
           place_text(run, data_size) + "\n";
}

std::vector<std::string> report_lines(const dump_tiles& dump, const search_result& result,
                                      std::uint64_t data_size) {
    std::vector<std::string> lines;
    for (const tile_run& run : result.runs) {
        lines.push_back(run_line(dump, run, data_size));
    }
    if (result.runs.empty()) {
        lines.emplace_back("No run of 2 tiles or more found\n");
    }
    if (result.isolated != 0) {
        lines.push_back("Isolated matches (a tile alone, not listed): " +
                        std::to_string(result.isolated) + "\n");
    }
    if (result.isolated_one_bit != 0) {
        lines.push_back("Isolated 1-bit matches (8 bytes alone, too few to count as found): " +
                        std::to_string(result.isolated_one_bit) + "\n");
    }
    const std::vector<std::string> missing = not_found_lines(dump, result);
    lines.insert(lines.end(), missing.begin(), missing.end());
    const std::size_t on_grid = count_of(result, tile_finding::on_grid);
    const std::size_t off_grid = count_of(result, tile_finding::off_grid);
    const std::size_t one_bit = count_of(result, tile_finding::one_bit);
    const std::size_t wanted = result.findings.size() - count_of(result, tile_finding::blank);
    lines.push_back("Found " + std::to_string(on_grid + off_grid + one_bit) + " of " +
                    counted(wanted, "non-blank tile") + ": " + std::to_string(on_grid) +
                    " on the tile grid, " + std::to_string(off_grid) + " off it, " +
                    std::to_string(one_bit) + " stored 1-bit\n");
    return lines;
}
