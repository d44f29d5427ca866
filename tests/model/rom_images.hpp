// ROM images made up for the tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "constants.hpp"

namespace model {

// An image with header bytes 4 and 5 set to `prg` and `chr`, `data_size` bytes behind the
// header, each page's bytes different from every other page's.
inline std::vector<std::uint8_t> make_rom(std::uint8_t prg, std::uint8_t chr, std::size_t data_size,
                                          std::uint32_t seed = 1) {
    std::vector<std::uint8_t> image(rom_header_size + data_size);
    image[0] = 'N';
    image[1] = 'E';
    image[2] = 'S';
    image[3] = 0x1A;
    image[prg_count_at] = prg;
    image[chr_count_at] = chr;
    std::uint32_t state = seed;
    for (std::size_t i = rom_header_size; i < image.size(); ++i) {
        state = state * 1664525U + 1013904223U;  // a plain linear congruential generator
        image[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// The complete image that the header announces: 16 + prg x 16 KiB + chr x 8 KiB bytes.
inline std::vector<std::uint8_t> complete_rom(std::uint8_t prg, std::uint8_t chr,
                                              std::uint32_t seed = 1) {
    return make_rom(prg, chr, std::size_t{prg} * prg_unit + std::size_t{chr} * chr_unit, seed);
}

}  // namespace model
