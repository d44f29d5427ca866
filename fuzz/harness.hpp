// What the fuzz targets share: the check that ends a run on a broken rule, and the
// picture that a reader is handed, already holding a previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture_geometry/picture_geometry.hpp"

// libFuzzer takes an abort as a finding and keeps the input.
inline void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// A picture that already holds a previous one: every byte different from its neighbours.
// Made once; each input starts from a copy.
inline const std::vector<std::uint8_t>& previous_picture() {
    static const std::vector<std::uint8_t> picture = [] {
        std::vector<std::uint8_t> bytes(raw_picture_size);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
        }
        return bytes;
    }();
    return picture;
}
