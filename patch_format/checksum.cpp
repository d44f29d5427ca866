#include "checksum.hpp"

#include <algorithm>
#include <limits>

#include <zlib.h>

#include "patch_format/crc32_update.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// zlib counts a joined length in a long, which has 32 bits on Windows.
constexpr std::uint64_t longest_joined = std::numeric_limits<z_off_t>::max();

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    return crc32_update(0, bytes);
}

image_sums sums_of(std::span<const std::uint8_t> image) {
    const std::size_t header_bytes = std::min(image.size(), header_size);
    const std::span<const std::uint8_t> data = image.subspan(header_bytes);
    image_sums sums;
    sums.size = image.size();
    sums.data_size = data.size();
    sums.data = crc32_of(data);
    const std::uint32_t header_crc = crc32_of(image.first(header_bytes));
    // Data too long to be joined is read a second time instead.
    if (data.size() <= longest_joined) {
        sums.whole = static_cast<std::uint32_t>(
            crc32_combine(header_crc, sums.data, static_cast<z_off_t>(data.size())));
    } else {
        sums.whole = crc32_update(header_crc, data);
    }
    return sums;
}
