#include "checksum.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include <zlib.h>

#include "patch_format/side_by_side.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// A block this long is split into parts whose CRC-32s are computed side by side, each
// part at least half as long.
constexpr std::size_t split_from = std::size_t{1} << 20;
constexpr std::size_t most_parts = 4;

// zlib counts a joined length in a long, which has 32 bits on Windows.
constexpr std::uint64_t longest_joined = std::numeric_limits<z_off_t>::max();

std::uint32_t joined(std::uint32_t first, std::uint32_t second, std::size_t second_size) {
    return static_cast<std::uint32_t>(
        crc32_combine(first, second, static_cast<z_off_t>(second_size)));
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < split_from || bytes.size() > longest_joined) {
        return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
    }
    const std::size_t parts = std::min(most_parts, bytes.size() / (split_from / 2));
    const std::size_t part_size = bytes.size() / parts;
    std::array<std::uint32_t, most_parts> crcs{};
    std::array<std::function<void()>, most_parts> tasks;
    for (std::size_t i = 0; i < parts; ++i) {
        const std::span<const std::uint8_t> part =
            i + 1 < parts ? bytes.subspan(i * part_size, part_size) : bytes.subspan(i * part_size);
        tasks.at(i) = [part, &crc = crcs.at(i)] {
            crc = static_cast<std::uint32_t>(crc32_z(0, part.data(), part.size()));
        };
    }
    run_side_by_side(std::span(tasks).first(parts));
    std::uint32_t crc = crcs[0];
    for (std::size_t i = 1; i < parts; ++i) {
        crc = joined(crc, crcs.at(i), i + 1 < parts ? part_size : bytes.size() - i * part_size);
    }
    return crc;
}

image_sums sums_of(std::span<const std::uint8_t> image) {
    const std::size_t header_bytes = std::min(image.size(), header_size);
    const std::span<const std::uint8_t> data = image.subspan(header_bytes);
    image_sums sums;
    sums.size = image.size();
    sums.data_size = data.size();
    sums.data = crc32_of(data);
    const auto header_crc = static_cast<std::uint32_t>(crc32_z(0, image.data(), header_bytes));
    // Data too long to be joined is read a second time instead.
    if (data.size() <= longest_joined) {
        sums.whole = joined(header_crc, sums.data, data.size());
    } else {
        sums.whole = static_cast<std::uint32_t>(crc32_z(header_crc, data.data(), data.size()));
    }
    return sums;
}
