// The PCX picture file: a 320 x 200 version 5 image, one plane of 8 bits per pixel,
// run-length encoded, with the 16-colour CGA palette in its header and again at the
// start of the 256-colour palette at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "pcx_picture/byte_reader.hpp"
#include "pcx_picture/pcx_codes.hpp"
#include "pcx_picture/pcx_header.hpp"
#include "pcx_picture/pcx_refusal.hpp"
#include "picture_geometry/picture_geometry.hpp"

// Large enough for any file the writer builds (897 + 200 x 640 bytes), with room to spare.
inline constexpr std::size_t pcx_file_size = 256004;

// ---- Writer --------------------------------------------------------------------------
// build_pcxfile codes the image data with encode_image, or with the fast path that must
// equal it (pcx_picture/fast/encoder.hpp).

// Run-length codes of one row of 320 pixels, written at the start of `out`, which must
// hold pcx_max_row_size bytes; gives the number of bytes written. Each run of equal pixels
// up to 63 long is a count byte and the value; a single pixel below 0xC0 is itself.
[[nodiscard]] std::size_t encode_row(std::span<const std::uint8_t> row,
                                     std::span<std::uint8_t> out);

// The image data of the picture, its 200 rows each coded by encode_row, written at the
// start of `image_data`, which must hold 200 x pcx_max_row_size bytes; gives its length.
[[nodiscard]] std::size_t encode_image(std::span<const std::uint8_t> raw_picture,
                                       std::span<std::uint8_t> image_data);

// Builds the whole file for the picture in `pcx_file`; gives its length.
[[nodiscard]] std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                                        std::span<std::uint8_t> pcx_file);

// Builds the file in `pcx_file` and writes it as `path`, created or emptied, in one
// block; 1 when the file cannot be created or written whole. Prints nothing.
[[nodiscard]] int write_pcxfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                                std::span<std::uint8_t> pcx_file);

// ---- Reader --------------------------------------------------------------------------
// read_pcx_values checks the header, then decodes the image data with decode_image, or
// with the fast path that must equal it (pcx_picture/fast/decoder.hpp).

// Decodes the image data that `file` holds next into the picture: for each of the 200 rows,
// codes until `bytes_per_line` pixels (at least 320), of which the first 320 are kept. 0
// when it did; 1 when the file ends before the last row is complete.
[[nodiscard]] int decode_image(byte_reader& file, int bytes_per_line,
                               std::span<std::uint8_t> raw_picture);

// Reads the picture file `path` into the picture; 0 when it was loaded. On a refusal it
// prints "Failed!\n" and the refusal's message (refusal_message), and gives 1.
[[nodiscard]] int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture);

// The same from a file already open, read strictly in order from its current position.
[[nodiscard]] int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture);

// The same without a word: none when the picture was loaded, else why it was refused. It
// reads the header strictly in order, as far as the file holds it, parses it and runs
// check_values_header.
[[nodiscard]] pcx_refusal read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture);
