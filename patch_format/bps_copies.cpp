// The BPS creator that finds copies: at each changed byte of the target it looks for the
// longest of a SourceRead, a SourceCopy that goes on where the last one left off, a
// TargetCopy of the byte before (a run), and the copies that an index of 16-byte blocks
// of the source and of the target written so far points to, and takes the one that saves
// the most bytes; what none covers goes into TargetReads.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "patch_format/bps.hpp"
#include "patch_format/byte_scan.hpp"

namespace bps {

namespace {

// The blocks indexed: every block at a multiple of this in the file, where a tile, a page
// and a bank begin, so a match of twice this found at any shift.
constexpr std::size_t block = 16;
// A match this long is taken without looking the position up in the index.
constexpr std::size_t long_enough = 64;
constexpr unsigned fewest_index_bits = 10;

// Block start positions by a hash of the block's bytes, one a slot: the latest wins.
class block_index {
  public:
    explicit block_index(std::size_t bytes)
        : bits_(std::max(fewest_index_bits,
                         static_cast<unsigned>(std::bit_width(bytes / block * 2)))) {}

    void insert(const std::uint8_t* base, std::size_t position) {
        if (slots_.empty()) {
            slots_.assign(std::size_t{1} << bits_, 0);
        }
        slots_[slot_of(base + position)] = static_cast<std::uint32_t>(position + 1);
    }

    // A position whose block may equal the 16 bytes at `bytes`.
    [[nodiscard]] std::optional<std::size_t> find(const std::uint8_t* bytes) const {
        if (slots_.empty()) {
            return std::nullopt;
        }
        const std::uint32_t entry = slots_[slot_of(bytes)];
        return entry == 0 ? std::nullopt : std::optional<std::size_t>(entry - 1);
    }

  private:
    [[nodiscard]] std::size_t slot_of(const std::uint8_t* bytes) const {
        const std::uint64_t first = byte_scan::word_at(bytes) * 0x9E3779B97F4A7C15U;
        const std::uint64_t second = byte_scan::word_at(bytes + 8) * 0xC2B2AE3D27D4EB4FU;
        return static_cast<std::size_t>((first ^ std::rotl(second, 31)) >> (64 - bits_));
    }

    unsigned bits_;
    std::vector<std::uint32_t> slots_;
};

struct candidate {
    action kind = action::target_read;
    std::size_t start = 0;  // in the target
    std::size_t from = 0;   // in the source or the target
    std::size_t length = 0;
    std::ptrdiff_t saved = 0;  // bytes saved against TargetRead
};

class copy_encoder {
  public:
    copy_encoder(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target)
        : source_(source),
          target_(target),
          source_index_(source.size()),
          target_index_(target.size()) {}

    std::vector<std::uint8_t> encode(std::uint32_t source_crc, std::uint32_t target_crc) {
        patch_writer writer(source_.size(), target_.size());
        std::size_t at = 0;
        std::size_t literal_from = 0;
        while (at < target_.size()) {
            const candidate best = best_at(at, literal_from);
            // Breaking a TargetRead costs the header of the next one.
            if (best.saved > 1) {
                if (best.start > literal_from) {
                    writer.target_read(target_.subspan(literal_from, best.start - literal_from));
                }
                emit(writer, best);
                at = best.start + best.length;
                literal_from = at;
                continue;
            }
            ++at;
            if (at % block == 0 && at >= literal_from + block) {
                target_index_.insert(target_.data(), at - block);
            }
        }
        if (literal_from < target_.size()) {
            writer.target_read(target_.subspan(literal_from));
        }
        return writer.finish(source_crc, target_crc);
    }

  private:
    void emit(patch_writer& writer, const candidate& c) {
        switch (c.kind) {
            case action::source_read:
                writer.source_read(c.length);
                break;
            case action::source_copy:
                writer.source_copy(c.from, c.length);
                source_cursor_ = c.from + c.length;
                last_delta_ =
                    static_cast<std::ptrdiff_t>(c.from) - static_cast<std::ptrdiff_t>(c.start);
                has_last_delta_ = true;
                break;
            case action::target_copy:
                writer.target_copy(c.from, c.length);
                target_cursor_ = c.from + c.length;
                break;
            case action::target_read:
                break;
        }
    }

    [[nodiscard]] std::ptrdiff_t cost(action kind, std::size_t from, std::size_t length) const {
        std::size_t bytes = number_size(action_word(kind, length));
        if (kind == action::source_copy || kind == action::target_copy) {
            const std::size_t cursor =
                kind == action::source_copy ? source_cursor_ : target_cursor_;
            bytes += number_size(
                delta_word(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(cursor)));
        }
        return static_cast<std::ptrdiff_t>(bytes);
    }

    void consider(candidate& best, action kind, std::size_t start, std::size_t from,
                  std::size_t length) const {
        if (length == 0) {
            return;
        }
        const std::ptrdiff_t saved = static_cast<std::ptrdiff_t>(length) - cost(kind, from, length);
        if (saved > best.saved) {
            best = {kind, start, from, length, saved};
        }
    }

    // Extends a match at `at` from `from` in `base` backwards over the literal bytes.
    void consider_found(candidate& best, action kind, std::span<const std::uint8_t> base,
                        std::size_t from, std::size_t at, std::size_t literal_from) const {
        const std::size_t limit = kind == action::target_copy ? at - from : base.size() - from;
        const std::size_t length = byte_scan::agreeing(base.data() + from, target_.data() + at,
                                                       std::min(limit, target_.size() - at));
        if (length < block) {
            return;
        }
        std::size_t back = 0;
        while (at - back > literal_from && from - back > 0 &&
               base[from - back - 1] == target_[at - back - 1]) {
            ++back;
        }
        consider(best, kind, at - back, from - back, length + back);
    }

    candidate best_at(std::size_t at, std::size_t literal_from) {
        candidate best;
        const std::size_t left = target_.size() - at;
        if (at < source_.size()) {
            consider(best, action::source_read, at, at,
                     byte_scan::agreeing(source_.data() + at, target_.data() + at,
                                         std::min(left, source_.size() - at)));
        }
        if (has_last_delta_) {
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(at) + last_delta_;
            if (from >= 0 && static_cast<std::size_t>(from) < source_.size()) {
                const auto start = static_cast<std::size_t>(from);
                consider(best, action::source_copy, at, start,
                         byte_scan::agreeing(source_.data() + start, target_.data() + at,
                                             std::min(left, source_.size() - start)));
            }
        }
        if (at > 0) {
            consider(best, action::target_copy, at, at - 1,
                     byte_scan::agreeing(target_.data() + at - 1, target_.data() + at, left));
        }
        if (best.length >= long_enough || left < block) {
            return best;
        }
        if (!indexed_) {
            for (std::size_t position = 0; position + block <= source_.size(); position += block) {
                source_index_.insert(source_.data(), position);
            }
            indexed_ = true;
        }
        if (const auto from = source_index_.find(target_.data() + at)) {
            consider_found(best, action::source_copy, source_, *from, at, literal_from);
        }
        if (const auto from = target_index_.find(target_.data() + at); from && *from < at) {
            consider_found(best, action::target_copy, target_, *from, at, literal_from);
        }
        return best;
    }

    std::span<const std::uint8_t> source_;
    std::span<const std::uint8_t> target_;
    block_index source_index_;
    block_index target_index_;
    bool indexed_ = false;
    std::size_t source_cursor_ = 0;
    std::size_t target_cursor_ = 0;
    std::ptrdiff_t last_delta_ = 0;
    bool has_last_delta_ = false;
};

}  // namespace

std::vector<std::uint8_t> make_with_copies(std::span<const std::uint8_t> source,
                                           std::span<const std::uint8_t> target,
                                           std::uint32_t source_crc, std::uint32_t target_crc) {
    return copy_encoder(source, target).encode(source_crc, target_crc);
}

}  // namespace bps
