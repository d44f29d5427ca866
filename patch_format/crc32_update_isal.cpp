#include "crc32_update.hpp"

#include <isa-l/crc.h>

// ISA-L's reflected CRC-32 is zlib's: the same polynomial, the same inversions at both
// ends, so one CRC carries on into the next bytes as zlib's does.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    return crc32_gzip_refl(crc, bytes.data(), bytes.size());
}
