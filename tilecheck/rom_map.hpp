// What the pages of a ROM image hold, by its header: program data, character data, a
// trainer, data beyond what the header announces; one line each.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rom_image/rom_image.hpp"

// The lines of the map, each with its line end.
[[nodiscard]] std::vector<std::string> rom_map_lines(std::span<const std::uint8_t> file_buffer,
                                                     const header_values& header);
