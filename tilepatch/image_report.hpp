// The comparison of two ROM images in the terms they were edited in: each image's sizes
// and CRC-32s, the header bytes that differ, the map of the pages, then page by page the
// tiles that changed, the part-page, and a summary line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "patch_format/checksum.hpp"
#include "rom_image/rom_image.hpp"

struct named_image {
    std::string name;
    std::span<const std::uint8_t> bytes;
    header_values header;  // as check_prg read it
    image_sums sums;
};

// Prints the comparison; true when the images differ in any byte.
[[nodiscard]] bool print_comparison(const named_image& original, const named_image& edited);

// "GAME.NES: 40976 bytes, CRC-32 0A1B2C3D; behind its header 40960 bytes, CRC-32 ..."
[[nodiscard]] std::string sums_line(const named_image& image);
