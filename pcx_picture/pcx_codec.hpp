// The run-length codes of the image data in plain code, one loop for each rule: the writer's
// rows and the reader's lines. The fast paths (pcx_picture/fast/) must equal these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Run-length codes of one row of 320 pixels, written at the start of `out`, which must
// hold pcx_max_row_size bytes; gives the number of bytes written. Each run of equal pixels
// up to 63 long is a count byte and the value; a single pixel below 0xC0 is itself.
[[nodiscard]] std::size_t encode_row(std::span<const std::uint8_t> row,
                                     std::span<std::uint8_t> out);

// The image data of the picture, its 200 rows each coded by encode_row, written at the
// start of `image_data`, which must hold 200 x pcx_max_row_size bytes; gives its length.
[[nodiscard]] std::size_t encode_image(std::span<const std::uint8_t> raw_picture,
                                       std::span<std::uint8_t> image_data);

// Decodes one line from data[at] on: codes until `line_bytes` pixels from column `x`, of
// which those below kept.size() go into `kept`. A run that passes the end of the line is
// cut there; the next line starts with the next code. 0, with `at` past the line's codes;
// 1 when the data ends first, the rest of `kept` then left as it was.
[[nodiscard]] int decode_line(std::span<const std::uint8_t> data, std::size_t& at,
                              std::size_t line_bytes, std::span<std::uint8_t> kept,
                              std::size_t x = 0);

// Decodes the image data `codes` into the picture: for each of the 200 rows, a line of
// `bytes_per_line` pixels (at least 320), of which the first 320 are kept. 0 when it did,
// with `taken` the bytes of codes the rows took; 1 when the codes end before the last row
// is complete.
[[nodiscard]] int decode_image(std::span<const std::uint8_t> codes, int bytes_per_line,
                               std::span<std::uint8_t> raw_picture, std::size_t& taken);
