// The colours the PNG target reads an input against, which its seeds are made for: the
// standard colours for an input of an even length, four greys for one of an odd length,
// so that one picture takes both ways of reading. Two of the greys lie near each other,
// so that a colour between them is near two.
#pragma once

#include <cstddef>

#include "pcx_picture/pcx_picture.hpp"

inline constexpr value_colours png_fuzz_greys = {0x00, 0x00, 0x00, 0x50, 0x50, 0x50,
                                                 0x5C, 0x5C, 0x5C, 0xFF, 0xFF, 0xFF};

inline const value_colours& png_fuzz_colours(std::size_t input_size) {
    return input_size % 2 == 0 ? standard_value_colours : png_fuzz_greys;
}
