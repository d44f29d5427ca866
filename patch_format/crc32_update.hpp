// The CRC-32 of zlib carried on over more bytes, from the library the build takes:
// crc32_update(0, bytes) is the CRC-32 of the bytes, and crc32_update(crc32 of a, b) that of
// a followed by b. ISA-L computes it where it has code for the processor (x86-64, ARM);
// zlib elsewhere, where ISA-L has only a table read a byte at a time, many times slower.
#pragma once

#include <cstdint>
#include <span>

[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
