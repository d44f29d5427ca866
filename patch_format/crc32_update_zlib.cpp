#include "crc32_update.hpp"

#include <zlib.h>

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}
