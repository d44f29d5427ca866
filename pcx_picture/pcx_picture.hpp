// The PCX picture file: a 320 x 200 version 5 image, one plane of 8 bits per pixel,
// run-length encoded, with the 16-colour CGA palette in its header and again at the
// start of the 256-colour palette at its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "pcx_picture/byte_reader.hpp"

inline constexpr std::size_t pcx_header_size = 128;
inline constexpr std::size_t pcx_palette_size = 768;
// The palette marker and the 256-colour palette behind the image data.
inline constexpr std::size_t pcx_trailer_size = 1 + pcx_palette_size;
// A row never takes more than two bytes per pixel.
inline constexpr std::size_t pcx_max_row_size = std::size_t{2} * 320;
// Large enough for any file the writer builds (897 + 200 x 640 bytes), with room to spare.
inline constexpr std::size_t pcx_file_size = 256004;

inline constexpr const char* bad_depth_reason = "Only 8bits/pixel PCX files supported!";
inline constexpr const char* bad_dimensions_reason = "Only 320*200 PCX files supported!";
inline constexpr const char* bad_planes_reason = "Only 256 color PCX files supported!";
inline constexpr const char* short_lines_reason = "PCX file is damaged, its lines are too short!";
inline constexpr const char* truncated_reason = "PCX file is damaged, it ends too early!";
// Followed by the file's name.
inline constexpr const char* not_found_reason = "Couldn't find file: ";

// The 16 colours of the standard CGA palette, red, green and blue each.
inline constexpr std::array<std::uint8_t, 48> pal = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xAA,
    0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF,
    0x55, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,
};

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
// codes until `bytes_per_line` pixels (at least 320), of which the first 320 are kept. False
// when the file ends before the last row is complete.
[[nodiscard]] bool decode_image(byte_reader& file, int bytes_per_line,
                                std::span<std::uint8_t> raw_picture);

// Reads the picture file `path` into the picture; 0 when it was loaded. On a refusal it
// prints "Failed!\n" and the reason, and gives 1.
[[nodiscard]] int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture);

// The same from a file already open, read strictly in order from its current position.
[[nodiscard]] int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture);

// The same without a word: nothing when the picture was loaded, else the reason.
[[nodiscard]] const char* read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture);
