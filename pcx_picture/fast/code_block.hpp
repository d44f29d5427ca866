// The image data of a PCX picture read 64 bytes at a time, for the fast decoder: where its
// codes start, and the number of pixels and the value of each, worked out for all 64 bytes
// at once without a branch on any of them, so that a decoder can go from code to code
// without waiting for one code to find the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pcx_picture/pcx_codes.hpp"

inline constexpr std::size_t code_block_bytes = 64;
// A decoder may copy the values of a block this many at a time: as many as it has, so
// that a stretch of them takes one copy of one size.
inline constexpr std::size_t code_block_copy = code_block_bytes;

// Bit i set where byte i is the value of a run code, given a code starting at byte 0: a
// byte after an odd number of run-type bytes in a row. The sum carries each stretch of
// run-type bytes that starts at an odd position to its end, which tells the stretches
// whose value bytes lie at even positions from those whose lie at odd ones.
[[nodiscard]] constexpr std::uint64_t run_value_bytes(std::uint64_t run_type) {
    constexpr std::uint64_t even_bits = 0x5555555555555555;
    const std::uint64_t follows_run_type = run_type << 1;
    const std::uint64_t odd_stretch_starts = run_type & ~even_bits & ~follows_run_type;
    const std::uint64_t even_stretches = odd_stretch_starts + run_type;
    return (even_bits ^ (even_stretches << 1)) & follows_run_type;
}

// Bit i set where a code starts, from the run-type bytes of a block, given that one starts
// at byte 0.
[[nodiscard]] constexpr std::uint64_t code_starts(std::uint64_t run_type) {
    return ~run_value_bytes(run_type);
}

// The run code of two pixels.
inline constexpr std::uint8_t pair_code = run_flag | 2;

struct code_block {
    // Bit i set where byte i has both top bits set: a run code if a code starts there, or
    // else the value of the run code before it.
    std::uint64_t run_type = 0;
    // Bit i set where a code starts, given that one starts at byte 0.
    std::uint64_t starts = 0;
    // Bit i set where byte i is a run code of two pixels whose value, in the next byte, is
    // no run code: if a code starts there, its two bytes are its two pixels' values.
    std::uint64_t pairs = 0;
    // The number of pixels and their value, of a code starting at each byte; only those
    // at code starts mean anything. Behind the values, bytes that a copy of
    // code_block_copy values from any of them, or from the byte after them, may read, and
    // that mean nothing.
    std::array<std::uint8_t, code_block_bytes> counts{};
    std::array<std::uint8_t, code_block_bytes + 1 + code_block_copy> values{};

    // Where the code starting at byte i ends: the byte after it.
    [[nodiscard]] std::size_t end_of_code(std::size_t i) const {
        return i + 1 + ((run_type >> i) & 1U);
    }

    // Where the codes of the block end, the value of a run code in its last byte included.
    [[nodiscard]] std::size_t end_of_codes() const {
        return code_block_bytes + ((run_type & starts) >> (code_block_bytes - 1));
    }
};

// Reads 64 bytes of codes, the first of them a code's start, and the byte after them. Must
// equal read_code_block_words; with the processor's vector instructions where it has them
// (SSE2), else it is that function.
void read_code_block(std::span<const std::uint8_t, code_block_bytes + 1> bytes, code_block& block);

// The same a 64-bit word at a time, on any processor. Must equal taking the codes one after
// the other from byte 0 as decode_row does: a byte with both top bits set is a run of its
// low six bits with the next byte as its value, any other byte a pixel of its own value.
void read_code_block_words(std::span<const std::uint8_t, code_block_bytes + 1> bytes,
                           code_block& block);
