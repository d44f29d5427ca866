// The sizes of a PCX file's parts, and how much of a picture file is read: the lowest of
// the picture's headers, so that the refusal's message can tell the limit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_geometry/picture_geometry.hpp"

inline constexpr std::size_t pcx_header_size = 128;
inline constexpr std::size_t pcx_palette_size = 768;  // 256 colours
// The palette marker and the 256-colour palette behind the image data.
inline constexpr std::size_t pcx_trailer_size = 1 + pcx_palette_size;

// The most bytes a line of one plane can hold (the header's 16-bit field), and the most
// planes of any variant.
inline constexpr std::size_t pcx_most_bytes_per_line = 65535;
inline constexpr std::size_t pcx_most_planes = 4;
// A picture file is read whole when it holds at most this many bytes: more than any
// picture of 320 x 200 pixels that a paint program writes needs, the largest being stored
// (encoding 0) in 4 planes of 65,535 bytes a line, with the palette at the end: 52,428,897
// bytes.
inline constexpr std::uint64_t pcx_read_whole_limit = std::uint64_t{64} * 1024 * 1024;
static_assert(pcx_header_size + picture_height * pcx_most_planes * pcx_most_bytes_per_line +
                  pcx_trailer_size <=
              pcx_read_whole_limit);
// Of a larger file only the start is read: all that tileput's reader takes of a picture
// whose codes each give a pixel or more, the header and 200 lines of at most 65,535
// pixels, each pixel a code and a value. Only codes of no pixels, which no paint program
// writes, take it further; such a picture is refused (pcx_refusal::too_large).
inline constexpr std::size_t pcx_values_read_limit =
    pcx_header_size + picture_height * pcx_most_bytes_per_line * 2;
