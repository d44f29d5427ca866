// The IPS format: records of bytes or runs at 24-bit offsets, an end marker, and the
// extension of a 3-byte size that the output is truncated to.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "patch_format/patch_format.hpp"

namespace ips {

inline constexpr std::array<std::uint8_t, 5> header = {'P', 'A', 'T', 'C', 'H'};
inline constexpr std::array<std::uint8_t, 3> end_marker = {'E', 'O', 'F'};
// The offset whose three bytes read as the end marker: no record may start there.
inline constexpr std::uint32_t end_marker_offset = 0x454F46;
// Nothing at or past 16 MiB can be written: offsets have 24 bits.
inline constexpr std::uint64_t reach = 0x1000000;
inline constexpr std::size_t longest_record = 0xFFFF;
inline constexpr std::size_t longest_run = 0xFFFF;
inline constexpr std::size_t record_header_size = 5;  // offset and size
inline constexpr std::size_t run_record_size = 8;     // offset, 0, count and value
inline constexpr std::size_t size_bytes = 3;          // the truncation extension

[[nodiscard]] patch_error make(std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> edited,
                               std::vector<std::uint8_t>& patch);

// Records reaching past `limit` (16 MiB, or less where the caller takes no larger image)
// are refused.
[[nodiscard]] patch_error apply(std::span<const std::uint8_t> patch,
                                std::span<const std::uint8_t> original,
                                std::vector<std::uint8_t>& output, patch_facts& facts,
                                std::uint64_t limit = reach);

// Applies the patch as apply does, every check included, comparing the result with
// `expected` where it lies rather than writing it: none when the patch gives exactly
// `expected`, not_reproduced when it gives another image.
[[nodiscard]] patch_error check_gives(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      std::span<const std::uint8_t> expected);

}  // namespace ips
