// Where two byte strings start or stop agreeing, eight bytes at a time: the scans that both
// patch creators make over whole images.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace byte_scan {

// The `count` bytes at `bytes` (at most 8) as a number, the first byte lowest, on every
// processor: a hash or an order taken from it, and so the patch made, is the same
// everywhere.
template <std::size_t count = 8>
inline std::uint64_t word_at(const std::uint8_t* bytes) {
    static_assert(count <= sizeof(std::uint64_t));
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, count);  // one load
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            word |= std::uint64_t{bytes[i]} << (8 * i);
        }
    }
    return word;
}

constexpr std::uint64_t low_bits = 0x0101010101010101U;
constexpr std::uint64_t high_bits = 0x8080808080808080U;

// The first i in [from, end) where a[i] != b[i], or end.
inline std::size_t first_difference(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                                    std::size_t end) {
    std::size_t i = from;
    for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
        const std::uint64_t differ = word_at(a + i) ^ word_at(b + i);
        if (differ != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
        }
    }
    while (i < end && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The first i in [from, end) where a[i] == b[i], or end.
inline std::size_t first_agreement(const std::uint8_t* a, const std::uint8_t* b, std::size_t from,
                                   std::size_t end) {
    std::size_t i = from;
    for (; i + sizeof(std::uint64_t) <= end; i += sizeof(std::uint64_t)) {
        const std::uint64_t differ = word_at(a + i) ^ word_at(b + i);
        // The lowest flagged byte is the first zero byte of `differ`; flags above it may be
        // false, and are never looked at.
        const std::uint64_t zero_bytes = (differ - low_bits) & ~differ & high_bits;
        if (zero_bytes != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(zero_bytes)) / 8;
        }
    }
    while (i < end && a[i] != b[i]) {
        ++i;
    }
    return i;
}

// How many bytes from a and b agree, up to `most`.
inline std::size_t agreeing(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
    return first_difference(a, b, 0, most);
}

}  // namespace byte_scan
