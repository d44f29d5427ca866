// The fast paths of the PCX writer. Each must equal, byte for byte, the plain function of
// pcx_picture/pcx_codec.hpp that its comment names; conversions/ chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "word_vectors/wide_code.hpp"

namespace fast {

// Must equal encode_row: the run boundaries found 64 pixels at a time, then the codes
// written from run start to run start, or pixel by pixel without a branch where the runs
// are short.
[[nodiscard]] std::size_t encode_row(std::span<const std::uint8_t> row,
                                     std::span<std::uint8_t> out);

// Must equal encode_row on any processor: the same with the run boundaries found a word
// at a time, as processors without SSE2 find them (fast::encode_row finds them 16 pixels
// at a time with SSE2 where the processor has it).
[[nodiscard]] std::size_t encode_row_words(std::span<const std::uint8_t> row,
                                           std::span<std::uint8_t> out);

// Must equal encode_image on any processor: each row coded by fast::encode_row, and a row
// like the one before it given a copy of that one's codes.
[[nodiscard]] std::size_t encode_image_portable(std::span<const std::uint8_t> raw_picture,
                                                std::span<std::uint8_t> image_data);

// Must equal encode_image on any processor: the same with each row coded by
// encode_row_words.
[[nodiscard]] std::size_t encode_image_words(std::span<const std::uint8_t> raw_picture,
                                             std::span<std::uint8_t> image_data);

#if defined(TILES_WIDE_CODE)
// Must equal encode_row where runs_wide_code() holds, and only for such processors: the
// same code built for AVX-512BW, the run boundaries of 64 pixels found in one compare.
[[nodiscard]] std::size_t encode_row_wide(std::span<const std::uint8_t> row,
                                          std::span<std::uint8_t> out);

// Must equal encode_image where runs_wide_code() holds, and only for such processors: the
// same with each row coded as encode_row_wide codes it.
[[nodiscard]] std::size_t encode_image_wide(std::span<const std::uint8_t> raw_picture,
                                            std::span<std::uint8_t> image_data);
#endif

}  // namespace fast
