// The BPS format: the sizes of the source and the target, actions that build the target
// from the source, from bytes of the patch and from the target written so far, and the
// CRC-32s of source, target and patch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "patch_format/patch_format.hpp"

namespace bps {

inline constexpr std::array<std::uint8_t, 4> header = {'B', 'P', 'S', '1'};
inline constexpr std::size_t checksums_size = 12;  // source, target and patch CRC-32s

enum class action : std::uint8_t {
    source_read = 0,
    target_read = 1,
    source_copy = 2,
    target_copy = 3
};

// A number: 7 bits a byte, low bits first, the top bit set on the last byte, and the rest
// reduced by one after each byte that is not the last, so that each value has one spelling.
void put_number(std::vector<std::uint8_t>& out, std::uint64_t value);
[[nodiscard]] std::size_t number_size(std::uint64_t value);

// Reads the number at `at`, which must end before `end`; `at` moves past it.
[[nodiscard]] patch_error read_number(std::span<const std::uint8_t> bytes, std::size_t& at,
                                      std::size_t end, std::uint64_t& value);

// The number that starts an action of `length` bytes (at least 1).
[[nodiscard]] constexpr std::uint64_t action_word(action kind, std::uint64_t length) {
    return (length - 1) << 2U | static_cast<std::uint64_t>(kind);
}

// The number that moves a copy's cursor by `delta`.
[[nodiscard]] constexpr std::uint64_t delta_word(std::int64_t delta) {
    return delta < 0 ? (static_cast<std::uint64_t>(-(delta + 1)) + 1) << 1U | 1U
                     : static_cast<std::uint64_t>(delta) << 1U;
}

// Builds a patch from its actions: the header first, then the actions, then finish().
class patch_writer {
  public:
    patch_writer(std::uint64_t source_size, std::uint64_t target_size);

    void source_read(std::uint64_t length);
    void target_read(std::span<const std::uint8_t> bytes);
    // From `from` in the source or in the target written so far.
    void source_copy(std::uint64_t from, std::uint64_t length);
    void target_copy(std::uint64_t from, std::uint64_t length);

    // Appends the three CRC-32s and gives the patch.
    [[nodiscard]] std::vector<std::uint8_t> finish(std::uint32_t source_crc,
                                                   std::uint32_t target_crc);

  private:
    std::vector<std::uint8_t> patch_;
    std::uint64_t source_cursor_ = 0;
    std::uint64_t target_cursor_ = 0;
};

// The TargetReads of the linear encoding: SourceRead for the unchanged stretches and
// TargetRead for the changed ones, an unchanged stretch between two changed ones folded
// into one TargetRead where that is shorter.
struct stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
};
[[nodiscard]] std::vector<stretch> linear_reads(std::span<const std::uint8_t> source,
                                                std::span<const std::uint8_t> target);

// The size of the patch that make_linear writes, without writing it.
[[nodiscard]] std::size_t linear_size(std::span<const std::uint8_t> source,
                                      std::span<const std::uint8_t> target,
                                      const std::vector<stretch>& reads);

[[nodiscard]] std::vector<std::uint8_t> make_linear(std::span<const std::uint8_t> source,
                                                    std::span<const std::uint8_t> target,
                                                    const std::vector<stretch>& reads,
                                                    std::uint32_t source_crc,
                                                    std::uint32_t target_crc);
[[nodiscard]] std::vector<std::uint8_t> make_linear(std::span<const std::uint8_t> source,
                                                    std::span<const std::uint8_t> target,
                                                    std::uint32_t source_crc,
                                                    std::uint32_t target_crc);

// As make_linear, and SourceCopy and TargetCopy wherever the data was repeated or moved;
// `reads` (from linear_reads) tells where the target changed.
[[nodiscard]] std::vector<std::uint8_t> make_with_copies(std::span<const std::uint8_t> source,
                                                         std::span<const std::uint8_t> target,
                                                         const std::vector<stretch>& reads,
                                                         std::uint32_t source_crc,
                                                         std::uint32_t target_crc);

[[nodiscard]] patch_error apply(std::span<const std::uint8_t> patch,
                                std::span<const std::uint8_t> source, std::uint32_t source_crc,
                                std::vector<std::uint8_t>& output, patch_facts& facts,
                                std::uint64_t largest_target);

// Applies the patch as apply does, every check included but the target's CRC-32, comparing
// each action's bytes with `expected` rather than writing them: none when the patch gives
// exactly `expected`, not_reproduced when it gives another image.
[[nodiscard]] patch_error check_gives(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> source,
                                      std::uint32_t source_crc,
                                      std::span<const std::uint8_t> expected);

}  // namespace bps
