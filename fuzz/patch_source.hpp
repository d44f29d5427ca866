// The original that the patch fuzz target applies its inputs to, and that its seeds are
// made against: small, so that each input costs little beyond the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/model/rom_images.hpp"

inline std::vector<std::uint8_t> patch_fuzz_source() {
    return model::make_rom(1, 0, 4096, 17);
}

// The largest image an input may make, of either kind: larger ones are refused as any
// reader may, and allocate nothing.
inline constexpr std::uint64_t patch_fuzz_largest_target = std::uint64_t{1} << 20;
