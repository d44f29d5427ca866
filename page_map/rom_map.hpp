// What the pages of a ROM image hold, by its header: program data, character data, a
// trainer, data beyond what the header announces; one line each, or a word for a page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rom_image/rom_image.hpp"

// The lines of the map, each with its line end.
[[nodiscard]] std::vector<std::string> rom_map_lines(std::span<const std::uint8_t> file_buffer,
                                                     const header_values& header);

// What page n holds, in short: "PRG", "CHR", "trainer and PRG", "CHR and beyond" (data beyond
// what the header announces). Any n from 1 counts, also past the end of the file.
[[nodiscard]] std::string page_kinds_text(std::span<const std::uint8_t> file_buffer,
                                          const header_values& header, std::uint32_t n);
