// CRC-32 as every patcher and every list of known dumps computes it (zlib's crc32, at
// memory speed where ISA-L has code for the processor), and the two CRC-32s by which an
// image is known, each byte of it read once.
#pragma once

#include <cstdint>
#include <span>

[[nodiscard]] std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

// An image's size and CRC-32 whole, and behind its 16-byte header, as lists of known dumps
// give them (the headers of copies of one dump differ). An image of 16 bytes or fewer has
// no data behind its header.
struct image_sums {
    std::uint64_t size = 0;
    std::uint32_t whole = 0;
    std::uint64_t data_size = 0;
    std::uint32_t data = 0;

    bool operator==(const image_sums&) const = default;
};

[[nodiscard]] image_sums sums_of(std::span<const std::uint8_t> image);
