// Eight bytes handled as one 64-bit word, for the fast paths that look at eight pixels or eight
// codes at once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

inline constexpr std::size_t word_bytes = 8;

// The same byte in all eight bytes of a word.
[[nodiscard]] constexpr std::uint64_t each_byte(std::uint8_t value) {
    return std::uint64_t{0x0101010101010101} * value;
}

// Eight bytes as one word, byte i in bits 8i to 8i + 7 whatever the machine's byte order,
// so that the lowest set bit of a word tells the first byte that it marks.
[[nodiscard]] constexpr std::uint64_t load_word(std::span<const std::uint8_t, word_bytes> bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < word_bytes; ++i) {
        word |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

// The word back into eight bytes, byte i from bits 8i to 8i + 7; one store where the byte
// order allows, which the compiler does not find for the loop. The loop is for
// big-endian processors alone.
inline void store_word(std::span<std::uint8_t, word_bytes> bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes.data(), &word, word_bytes);
    } else {
        for (std::size_t i = 0; i < word_bytes; ++i) {
            bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
        }
    }
}

// The word at `at`, as load_word gives it; one load where the byte order allows, which
// the compiler does not always find for loads at odd offsets.
[[nodiscard]] inline std::uint64_t word_at(std::span<const std::uint8_t> pixels, std::size_t at) {
    const auto bytes = pixels.subspan(at).first<word_bytes>();
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data(), word_bytes);
        return word;
    } else {
        return load_word(bytes);
    }
}

// The number of bits set in a word, in a few instructions: std::popcount is a call to a
// library function on processors without an instruction for it, baseline x86-64 included.
[[nodiscard]] constexpr unsigned bit_count(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<unsigned>((bits * each_byte(1)) >> 56);
}
