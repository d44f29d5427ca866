// What the pages of a ROM image hold, by its header: program data, character data, a
// trainer, data beyond what the header announces; one line each, or a word for a page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rom_image/rom_image.hpp"

// The lines of the map, each with its line end; the pictures named "1.PNG" with `png`.
[[nodiscard]] std::vector<std::string> rom_map_lines(std::span<const std::uint8_t> file_buffer,
                                                     const header_values& header, bool png = false);

// What page n holds, in short: "PRG", "CHR", "trainer and PRG", "CHR and beyond" (data beyond
// what the header announces). Any n from 1 counts, also past the end of the file.
[[nodiscard]] std::string page_kinds_text(std::span<const std::uint8_t> file_buffer,
                                          const header_values& header, std::uint32_t n);

// The pictures of pages first to last: "1.PCX", "1.PCX and 2.PCX", "1.PCX to 3.PCX"; the
// PNG pictures with `png`.
[[nodiscard]] std::string pictures_text(std::uint32_t first, std::uint32_t last, bool png = false);

// The bytes after the last whole page, or after the header when there is none: in no
// picture. Empty when the pages fill the image, or it holds no more than its header.
[[nodiscard]] std::span<const std::uint8_t> part_page(std::span<const std::uint8_t> file_buffer);
