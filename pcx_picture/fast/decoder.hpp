// The fast path of the PCX reader. Each function must equal the plain function of
// pcx_picture.hpp that its comment names.
#pragma once

#include <cstdint>
#include <span>

#include "pcx_picture/byte_reader.hpp"

namespace fast {

// Must equal decode_image: the same result, and when it is 0 the same pixels and the same
// bytes taken from the file (when it is 1 the pixels are left undefined). The codes
// are read 64 bytes at a time, a picture of lines of 320 bytes is decoded as one long line,
// and the codes of a row that repeat those of the row before give a copy of that row. It is
// decode_image_wide where the processor runs it (runs_wide_code()), else
// decode_image_portable.
[[nodiscard]] int decode_image(byte_reader& file, int bytes_per_line,
                               std::span<std::uint8_t> raw_picture);

// Must equal decode_image on any processor: the fast decoder with the codes read by
// read_code_block, with SSE2 where the processor has it.
[[nodiscard]] int decode_image_portable(byte_reader& file, int bytes_per_line,
                                        std::span<std::uint8_t> raw_picture);

// Must equal decode_image where runs_wide_code() holds, and only for such processors: the
// same code built for AVX-512BW, the codes read by read_code_block_wide and 64 pixels stored
// at a time.
[[nodiscard]] int decode_image_wide(byte_reader& file, int bytes_per_line,
                                    std::span<std::uint8_t> raw_picture);

// Must equal decode_image on any processor: the same with the codes read a word at a time
// (read_code_block_words), as processors without SSE2 read them.
[[nodiscard]] int decode_image_words(byte_reader& file, int bytes_per_line,
                                     std::span<std::uint8_t> raw_picture);

}  // namespace fast
