// The BPS creator that finds copies: at each changed byte of the target it looks for the
// longest of a SourceRead, a SourceCopy that goes on where the last one left off, a
// TargetCopy of the byte before (a run), and the copies that an index of 16-byte blocks
// of the source and of the target written so far points to, and takes the one that saves
// the most bytes; what none covers goes into TargetReads.

#include <algorithm>
#include <array>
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
constexpr unsigned fewest_index_bits = 10;

// Block start positions by a hash of the block's bytes, in buckets of several: a block
// that a file repeats (a blank tile, a tile drawn on many pages) keeps copies from all
// over it, so that a lookup can take the copy whose match runs longest. A position takes
// the way its own hash gives, or else any way still empty; in a full bucket, of the
// positions that want a way the one of the least hash stays: a fair sample of the whole
// file, not its last copies.
class block_index {
  public:
    static constexpr unsigned way_bits = 4;
    static constexpr std::size_t ways = std::size_t{1} << way_bits;

    explicit block_index(std::size_t bytes)
        : bits_(std::max(fewest_index_bits,
                         static_cast<unsigned>(std::bit_width(bytes / block / ways * 2)))) {}

    // The hash of the 16 bytes at `bytes`, from which the bucket comes.
    [[nodiscard]] static std::uint64_t hash_of(const std::uint8_t* bytes) {
        const std::uint64_t first = byte_scan::word_at(bytes) * 0x9E3779B97F4A7C15U;
        const std::uint64_t second = byte_scan::word_at(bytes + 8) * 0xC2B2AE3D27D4EB4FU;
        return first ^ std::rotl(second, 31);
    }

    void insert(const std::uint8_t* base, std::size_t position) {
        insert_hashed(hash_of(base + position), position);
    }

    void insert_hashed(std::uint64_t hash, std::size_t position) {
        if (slots_.empty()) {
            slots_.assign(ways << bits_, 0);
        }
        const std::uint64_t rank = rank_of(position);
        const auto bucket = slots_.begin() + static_cast<std::ptrdiff_t>(bucket_of(hash));
        auto slot = bucket + static_cast<std::ptrdiff_t>(rank >> (64U - way_bits));
        if (*slot != 0) {
            const auto empty = std::find(bucket, bucket + ways, std::uint32_t{0});
            if (empty != bucket + ways) {
                slot = empty;
            } else if (rank > rank_of(*slot - 1)) {
                return;
            }
        }
        *slot = static_cast<std::uint32_t>(position + 1);
    }

    // Calls `each` with every position whose block may equal the 16 bytes at `bytes`.
    template <typename function>
    void for_each_candidate(const std::uint8_t* bytes, function each) const {
        if (slots_.empty()) {
            return;
        }
        const std::size_t bucket = bucket_of(hash_of(bytes));
        for (std::size_t way = 0; way < ways; ++way) {
            if (const std::uint32_t entry = slots_[bucket + way]; entry != 0) {
                each(std::size_t{entry - 1});
            }
        }
    }

  private:
    [[nodiscard]] static std::uint64_t rank_of(std::size_t position) {
        return (position / block + 1) * 0xD6E8FEB86659FD93U;
    }

    [[nodiscard]] std::size_t bucket_of(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> (64 - bits_)) * ways;
    }

    unsigned bits_;
    std::vector<std::uint32_t> slots_;
};

// The hashes of the blocks that lookups will ask for, as bits: when few bytes changed, only
// the source's blocks among them are indexed, and the source is scanned, not indexed whole.
class wanted_blocks {
  public:
    static constexpr unsigned bits = 20;

    void add(std::uint64_t hash) {
        if (words_.empty()) {
            words_.assign((std::size_t{1} << bits) / 64, 0);
        }
        const std::size_t bit = bit_of(hash);
        words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }

    [[nodiscard]] bool has(std::uint64_t hash) const {
        if (words_.empty()) {
            return false;
        }
        const std::size_t bit = bit_of(hash);
        return (words_[bit / 64] >> (bit % 64) & 1U) != 0;
    }

  private:
    // Bits below those of the bucket.
    [[nodiscard]] static std::size_t bit_of(std::uint64_t hash) {
        return static_cast<std::size_t>(hash >> 4U) & ((std::size_t{1} << bits) - 1);
    }

    std::vector<std::uint64_t> words_;
};

// Past this share of the target changed, the whole source is indexed.
constexpr std::size_t wanted_share = 8;

std::size_t changed_bytes(const std::vector<stretch>& reads) {
    std::size_t bytes = 0;
    for (const stretch& read : reads) {
        bytes += read.end - read.begin;
    }
    return bytes;
}

struct candidate {
    action kind = action::target_read;
    std::size_t start = 0;  // in the target
    std::size_t from = 0;   // in the source or the target
    std::size_t length = 0;
    std::ptrdiff_t saved = 0;  // bytes saved against TargetRead
};

class copy_encoder {
  public:
    copy_encoder(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                 const std::vector<stretch>& reads)
        : source_(source),
          target_(target),
          reads_(reads),
          changed_(changed_bytes(reads)),
          whole_(changed_ >= target.size() / wanted_share),
          source_index_(whole_ ? source.size() : changed_),
          target_index_(std::min(changed_, target.size())) {}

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
                remember_delta(static_cast<std::ptrdiff_t>(c.from) -
                               static_cast<std::ptrdiff_t>(c.start));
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
        for (std::size_t i = 0; i < delta_count_; ++i) {
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(at) + recent_deltas_[i];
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
        if (left < block) {
            return best;
        }
        if (!indexed_) {
            index_source();
            indexed_ = true;
        }
        source_index_.for_each_candidate(target_.data() + at, [&](std::size_t from) {
            consider_found(best, action::source_copy, source_, from, at, literal_from);
        });
        target_index_.for_each_candidate(target_.data() + at, [&](std::size_t from) {
            if (from < at) {
                consider_found(best, action::target_copy, target_, from, at, literal_from);
            }
        });
        return best;
    }

    // Every block of the source, or, when few bytes changed, those that a lookup in a
    // changed stretch may ask for.
    void index_source() {
        wanted_blocks wanted;
        if (!whole_) {
            for (const stretch& read : reads_) {
                for (std::size_t at = read.begin; at < read.end && at + block <= target_.size();
                     ++at) {
                    wanted.add(block_index::hash_of(target_.data() + at));
                }
            }
        }
        for (std::size_t position = 0; position + block <= source_.size(); position += block) {
            const std::uint64_t hash = block_index::hash_of(source_.data() + position);
            if (whole_ || wanted.has(hash)) {
                source_index_.insert_hashed(hash, position);
            }
        }
    }

    std::span<const std::uint8_t> source_;
    std::span<const std::uint8_t> target_;
    const std::vector<stretch>& reads_;
    std::size_t changed_;
    bool whole_;
    block_index source_index_;
    block_index target_index_;
    bool indexed_ = false;
    std::size_t source_cursor_ = 0;
    std::size_t target_cursor_ = 0;
    // The distances of the last SourceCopies: data moved as a whole goes on at the same
    // distance after an edit within it.
    void remember_delta(std::ptrdiff_t delta) {
        const auto* known =
            std::find(recent_deltas_.begin(),
                      recent_deltas_.begin() + static_cast<std::ptrdiff_t>(delta_count_), delta);
        auto from = static_cast<std::size_t>(known - recent_deltas_.begin());
        if (from == delta_count_) {
            from = std::min(delta_count_, recent_deltas_.size() - 1);
            delta_count_ = std::min(delta_count_ + 1, recent_deltas_.size());
        }
        std::copy_backward(recent_deltas_.begin(),
                           recent_deltas_.begin() + static_cast<std::ptrdiff_t>(from),
                           recent_deltas_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
        recent_deltas_[0] = delta;
    }

    std::array<std::ptrdiff_t, 4> recent_deltas_{};
    std::size_t delta_count_ = 0;
};

}  // namespace

std::vector<std::uint8_t> make_with_copies(std::span<const std::uint8_t> source,
                                           std::span<const std::uint8_t> target,
                                           const std::vector<stretch>& reads,
                                           std::uint32_t source_crc, std::uint32_t target_crc) {
    return copy_encoder(source, target, reads).encode(source_crc, target_crc);
}

}  // namespace bps
