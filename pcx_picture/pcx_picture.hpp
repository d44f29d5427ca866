// The PCX picture file: a 320 x 200 version 5 image, one plane of 8 bits per pixel,
// run-length encoded, with the 16-colour CGA palette in its header and again at the
// start of the 256-colour palette at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_codec.hpp"
#include "pcx_picture/pcx_codes.hpp"
#include "pcx_picture/pcx_header.hpp"
#include "pcx_picture/pcx_refusal.hpp"
#include "pcx_picture/pcx_sizes.hpp"
#include "picture_geometry/picture_geometry.hpp"

// Large enough for any file the writer builds: the header, 200 rows of the most codes a
// row can take, and the trailer.
inline constexpr std::size_t pcx_file_size =
    pcx_header_size + picture_height * pcx_max_row_size + pcx_trailer_size;

// ---- Writer --------------------------------------------------------------------------
// build_pcxfile codes the image data with encode_image (pcx_codec.hpp), or with the fast
// path that must equal it, as chosen_conversions() gives it.

// Red, green and blue of palette entries 0 to 3, the colours of the values.
using value_colours = std::array<std::uint8_t, 12>;
// Today's: the first four of the CGA palette.
inline constexpr value_colours standard_value_colours = {pal[0], pal[1], pal[2],  pal[3],
                                                         pal[4], pal[5], pal[6],  pal[7],
                                                         pal[8], pal[9], pal[10], pal[11]};

// Builds the whole file for the picture in `pcx_file`; gives its length. `colours` are
// entries 0 to 3 of both palettes, the header's and the one at the end.
[[nodiscard]] std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                                        std::span<std::uint8_t> pcx_file,
                                        const value_colours& colours = standard_value_colours);

// Builds the file in `pcx_file` and writes it as `path`, created or emptied, in one
// block; 1 when the file cannot be created or written whole. Prints nothing.
[[nodiscard]] int write_pcxfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                                std::span<std::uint8_t> pcx_file,
                                const value_colours& colours = standard_value_colours);

// ---- Reader --------------------------------------------------------------------------
// read_pcx_values checks the header, then decodes the image data with decode_image
// (pcx_codec.hpp), or with the fast path that must equal it, as chosen_conversions() gives
// it. A picture file is read once, with read_file, and decoded from memory.

// Reads the picture file `path` into `bytes`, opening it once: whole up to
// pcx_read_whole_limit bytes, else its first pcx_values_read_limit bytes. 0 when that
// was read.
[[nodiscard]] int read_picture_file(const std::string& path, file_bytes& bytes);

// Reads the picture file `path` into the picture: none when it was loaded, else why it
// was refused (not_found when it cannot be read; loading_failure words it).
[[nodiscard]] pcx_refusal load_pcxfile(const std::string& path,
                                       std::span<std::uint8_t> raw_picture);

// The same without a word, from the bytes of a whole file held in memory: none when the
// picture was loaded, else why it was refused. It parses the header, as far as the file
// holds it, and runs check_values_header.
[[nodiscard]] pcx_refusal read_pcx_values(std::span<const std::uint8_t> file,
                                          std::span<std::uint8_t> raw_picture);

// The same from what read_picture_file read: a picture whose codes go on past the start
// of a file too large to be read whole is refused as too_large.
[[nodiscard]] pcx_refusal read_pcx_values(const file_bytes& file,
                                          std::span<std::uint8_t> raw_picture);
