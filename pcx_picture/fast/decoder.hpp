// The fast path of the PCX reader. Each function must equal decode_image
// (pcx_picture/pcx_codec.hpp): the same result, and when it is 0 the same pixels and the
// same bytes taken (when it is 1 the pixels are left undefined). The codes are read 64
// bytes at a time, a picture of lines of 320 bytes is decoded as one long line, and the
// codes of a row that repeat those of the row before give a copy of that row.
// conversions/ chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "word_vectors/wide_code.hpp"

namespace fast {

// On any processor: the codes read by read_code_block, with SSE2 where the processor has
// it.
[[nodiscard]] int decode_image_portable(std::span<const std::uint8_t> codes, int bytes_per_line,
                                        std::span<std::uint8_t> raw_picture, std::size_t& taken);

// On any processor: the same with the codes read a word at a time (read_code_block_words),
// as processors without SSE2 read them.
[[nodiscard]] int decode_image_words(std::span<const std::uint8_t> codes, int bytes_per_line,
                                     std::span<std::uint8_t> raw_picture, std::size_t& taken);

#if defined(TILES_WIDE_CODE)
// Only where runs_wide_code() holds: the same code built for AVX-512BW, the codes read by
// read_code_block_wide and 64 pixels stored at a time.
[[nodiscard]] int decode_image_wide(std::span<const std::uint8_t> codes, int bytes_per_line,
                                    std::span<std::uint8_t> raw_picture, std::size_t& taken);
#endif

}  // namespace fast
