// The words of tilefind's report, each line with its line end, or the start of a line that
// a step's outcome completes: the usage text, the dump's refusals and the search's report.
// Nothing here decides: tile_search has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tilefind/dump.hpp"
#include "tilefind/tile_search.hpp"

inline constexpr const char* title_line =
    "TILEFIND v1.0 - where the tiles of a PPU dump lie in a ROM image\n";
inline constexpr const char* reading_dump_text = "Reading the PPU dump...";
inline constexpr const char* ok_line = "Ok\n";

[[nodiscard]] std::string usage_text();

// The dump's size is none of the three: a usage error.
[[nodiscard]] std::string dump_size_line(const std::string& name, std::uint64_t size);
// --table given for a dump that is not one pattern table: a usage error.
[[nodiscard]] std::string table_size_line(const std::string& name, std::uint64_t size);

// Completes the reading line when the dump read short.
[[nodiscard]] std::string read_failed_text(const std::string& name);

// What is looked for, and where: the data behind the header, `data_size` bytes.
[[nodiscard]] std::string looking_line(const dump_tiles& dump, const search_result& result,
                                       std::uint64_t data_size);

// "PPU $0400-$07FF (64 tiles): file offset $002410, 2.PCX tiles $040-$07F"
[[nodiscard]] std::string run_line(const dump_tiles& dump, const tile_run& run,
                                   std::uint64_t data_size);

// The runs, the isolated matches, the tiles not found and the summary.
[[nodiscard]] std::vector<std::string> report_lines(const dump_tiles& dump,
                                                    const search_result& result,
                                                    std::uint64_t data_size);
