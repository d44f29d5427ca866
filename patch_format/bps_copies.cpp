// The BPS creator that finds copies: at each changed byte of the target it looks for the
// longest of a SourceRead, a SourceCopy that goes on where the source stopped or at the
// distance of a recent one, a TargetCopy of the byte before (a run), and the copies that
// an index of the source's 8-byte strings and one of the target's 4-byte strings point
// to, each extended backwards over the bytes not yet covered, and takes the one that saves
// the most bytes (a short one only if the best a byte on saves no more); what none covers
// goes into TargetReads.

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

// The shortest copy the creator looks for: one action and one cursor move of a byte each,
// and the byte that breaking a TargetRead costs, leave one byte saved at 4. A copy from far
// away costs up to 5 bytes more, so the source is indexed by its 8-byte strings, the
// target written so far by its 4-byte ones (most TargetCopies reach back a little way).
constexpr std::size_t source_gram = 8;
constexpr std::size_t target_gram = 4;
// An index's buckets, as a power of two: past 4 Mi buckets (256 MiB of entries, reached
// only by images of a hundred MiB and more) each keeps a sample of more positions.
constexpr unsigned fewest_index_bits = 10;
constexpr unsigned most_index_bits = 22;

// Positions by a hash of the `gram` bytes there, in buckets of several: a string that a
// file repeats (a blank tile, a routine in many pages) keeps copies from all over it, so
// that a lookup can take the copy whose match runs longest. A position takes the way its
// own rank gives, or else any way still empty; in a full bucket, of the positions that
// want a way the one of the least rank stays: a fair sample of the whole file, not its
// last copies. Each entry keeps, above the position, as many more bits of the hash as fit
// in 32: a lookup reads the file only at the positions whose hash agrees that far.
template <std::size_t gram>
class string_index {
  public:
    static constexpr unsigned way_bits = 4;
    static constexpr std::size_t ways = std::size_t{1} << way_bits;

    // For the positions below `limit`, of which about `positions` are inserted.
    string_index(std::size_t positions, std::size_t limit)
        : bits_(std::clamp(static_cast<unsigned>(std::bit_width(positions / ways)),
                           fewest_index_bits, most_index_bits)),
          position_bits_(static_cast<unsigned>(std::bit_width(limit + 1))) {}

    // The hash of the `gram` bytes at `bytes`, from which the bucket comes. The product's
    // high half is folded into it: on bytes of some kinds (a linear congruential
    // generator's, as the tests' images are) the plain product's top bits cluster, and a
    // bucket overflows.
    [[nodiscard]] static std::uint64_t hash_of(const std::uint8_t* bytes) {
        const std::uint64_t hash = byte_scan::word_at<gram>(bytes) * 0x9E3779B97F4A7C15U;
        return hash ^ hash >> 29U;
    }

    // The string at `position` of `base`.
    void insert(const std::uint8_t* base, std::size_t position) {
        const std::uint64_t hash = hash_of(base + position);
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
            } else if (rank > rank_of(position_of(*slot))) {
                return;
            }
        }
        *slot = tag_of(hash) | static_cast<std::uint32_t>(position + 1);
    }

    // Calls `each` with every position whose string may equal the one at `bytes`.
    template <typename function>
    void for_each_candidate(const std::uint8_t* bytes, function each) const {
        if (slots_.empty()) {
            return;
        }
        const std::uint64_t hash = hash_of(bytes);
        const std::size_t bucket = bucket_of(hash);
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t way = 0; way < ways; ++way) {
            if (const std::uint32_t entry = slots_[bucket + way];
                entry != 0 && (entry & ~position_mask()) == tag) {
                each(position_of(entry));
            }
        }
    }

  private:
    [[nodiscard]] static std::uint64_t rank_of(std::size_t position) {
        return (position + 1) * 0xD6E8FEB86659FD93U;
    }

    [[nodiscard]] std::size_t bucket_of(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> (64 - bits_)) * ways;
    }

    [[nodiscard]] std::uint32_t position_mask() const {
        return position_bits_ >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << position_bits_) - 1;
    }

    // Hash bits below the bucket's, where the position leaves room.
    [[nodiscard]] std::uint32_t tag_of(std::uint64_t hash) const {
        return static_cast<std::uint32_t>(hash >> (32 - bits_)) & ~position_mask();
    }

    [[nodiscard]] std::size_t position_of(std::uint32_t entry) const {
        return std::size_t{entry & position_mask()} - 1;
    }

    unsigned bits_;
    unsigned position_bits_;
    std::vector<std::uint32_t> slots_;
};

// The strings that lookups will ask for, as bits: when few bytes changed, only the
// source's strings among them are indexed, and the source is scanned, not indexed whole.
// Sixteen bits for each, few enough to stay in the nearest cache. Each bit is the top of a
// plain product, the scan's one multiplication a position: where such bits cluster, a
// string is indexed that no lookup asks for, which costs only its insertion.
class wanted_strings {
  public:
    explicit wanted_strings(std::size_t strings)
        : bits_(std::clamp(static_cast<unsigned>(std::bit_width(strings * 16)), 12U, 20U)),
          words_((std::size_t{1} << bits_) / 64, 0) {}

    // The `source_gram` bytes at `bytes`.
    void add(const std::uint8_t* bytes) {
        const std::size_t bit = bit_of(bytes);
        words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }

    [[nodiscard]] bool has(const std::uint8_t* bytes) const {
        const std::size_t bit = bit_of(bytes);
        return (words_[bit / 64] >> (bit % 64) & 1U) != 0;
    }

  private:
    [[nodiscard]] std::size_t bit_of(const std::uint8_t* bytes) const {
        return static_cast<std::size_t>(
            (byte_scan::word_at<source_gram>(bytes) * 0xC2B2AE3D27D4EB4FU) >> (64U - bits_));
    }

    unsigned bits_;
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

// The source positions indexed: every third, so that a copy of source_gram + 2 bytes or
// more is found wherever it starts (a lookup at each of three target positions meets one
// of them). Indexing every position took three times as long on a 2.6 MB image, its index
// three times as large, for copies a few bytes smaller; every fourth made patches of
// repetitive images a fifth larger.
constexpr std::size_t source_step = 3;
// A copy shorter than this is taken only if the one found a byte later saves no more.
constexpr std::size_t sure_length = 64;

class copy_encoder {
  public:
    copy_encoder(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                 const std::vector<stretch>& reads)
        : source_(source),
          target_(target),
          reads_(reads),
          changed_(changed_bytes(reads)),
          whole_(changed_ >= target.size() / wanted_share),
          source_index_(whole_ ? source.size() / source_step : changed_, source.size()),
          target_index_(std::min(changed_, target.size()), target.size()) {}

    std::vector<std::uint8_t> encode(std::uint32_t source_crc, std::uint32_t target_crc) {
        patch_writer writer(source_.size(), target_.size());
        std::size_t at = 0;
        std::size_t literal_from = 0;
        while (at < target_.size()) {
            const candidate best = best_at(at, literal_from);
            // Breaking a TargetRead costs the header of the next one.
            if (best.saved > 1 && !better_a_byte_on(best, at, literal_from)) {
                if (best.start > literal_from) {
                    writer.target_read(target_.subspan(literal_from, best.start - literal_from));
                }
                emit(writer, best);
                at = best.start + best.length;
                literal_from = at;
                continue;
            }
            if (at + target_gram <= target_.size()) {
                target_index_.insert(target_.data(), at);
            }
            ++at;
        }
        if (literal_from < target_.size()) {
            writer.target_read(target_.subspan(literal_from));
        }
        return writer.finish(source_crc, target_crc);
    }

  private:
    // Whether a short copy gives way to one that starts a byte later and saves more.
    bool better_a_byte_on(const candidate& best, std::size_t at, std::size_t literal_from) {
        if (best.length >= sure_length || at + 1 >= target_.size()) {
            return false;
        }
        return best_at(at + 1, literal_from).saved > best.saved;
    }

    void emit(patch_writer& writer, const candidate& c) {
        switch (c.kind) {
            case action::source_read:
                writer.source_read(c.length);
                resume_ = c.from + c.length;
                break;
            case action::source_copy:
                writer.source_copy(c.from, c.length);
                source_cursor_ = c.from + c.length;
                resume_ = source_cursor_;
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

    // A match that an index points to, at `at` from `from` in `base`, extended backwards
    // over the literal bytes. A TargetCopy may overlap the bytes it writes: each byte it
    // reads was written before it.
    void consider_found(candidate& best, action kind, std::span<const std::uint8_t> base,
                        std::size_t shortest, std::size_t from, std::size_t at,
                        std::size_t literal_from) const {
        const std::size_t length =
            byte_scan::agreeing(base.data() + from, target_.data() + at,
                                std::min(base.size() - from, target_.size() - at));
        if (length < shortest) {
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
        // Where bytes were inserted, what follows goes on from where the source stopped.
        if (resume_ < source_.size()) {
            consider(best, action::source_copy, at, resume_,
                     byte_scan::agreeing(source_.data() + resume_, target_.data() + at,
                                         std::min(left, source_.size() - resume_)));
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
        if (left >= target_gram) {
            target_index_.for_each_candidate(target_.data() + at, [&](std::size_t from) {
                consider_found(best, action::target_copy, target_, target_gram, from, at,
                               literal_from);
            });
        }
        if (left >= source_gram) {
            if (!indexed_) {
                index_source();
                indexed_ = true;
            }
            source_index_.for_each_candidate(target_.data() + at, [&](std::size_t from) {
                consider_found(best, action::source_copy, source_, source_gram, from, at,
                               literal_from);
            });
        }
        return best;
    }

    // Every third position of the source, or, when few bytes changed, those of them that a
    // lookup in a changed stretch may ask for.
    void index_source() {
        if (whole_) {
            for (std::size_t position = 0; position + source_gram <= source_.size();
                 position += source_step) {
                source_index_.insert(source_.data(), position);
            }
            return;
        }
        wanted_strings wanted(changed_);
        for (const stretch& read : reads_) {
            for (std::size_t at = read.begin; at < read.end && at + source_gram <= target_.size();
                 ++at) {
                wanted.add(target_.data() + at);
            }
        }
        for (std::size_t position = 0; position + source_gram <= source_.size();
             position += source_step) {
            if (wanted.has(source_.data() + position)) {
                source_index_.insert(source_.data(), position);
            }
        }
    }

    std::span<const std::uint8_t> source_;
    std::span<const std::uint8_t> target_;
    const std::vector<stretch>& reads_;
    std::size_t changed_;
    bool whole_;
    string_index<source_gram> source_index_;
    string_index<target_gram> target_index_;
    bool indexed_ = false;
    std::size_t source_cursor_ = 0;
    std::size_t target_cursor_ = 0;
    std::size_t resume_ = 0;  // where the last SourceRead or SourceCopy ended in the source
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
