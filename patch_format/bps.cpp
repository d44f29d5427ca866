#include "bps.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "patch_format/byte_scan.hpp"
#include "patch_format/checksum.hpp"

namespace bps {

namespace {

constexpr std::uint8_t last_byte_flag = 0x80;
constexpr std::uint8_t value_bits = 0x7F;
constexpr unsigned bits_per_byte = 7;

void put_crc(std::vector<std::uint8_t>& out, std::uint32_t crc) {
    for (unsigned i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    }
}

std::uint32_t crc_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t crc = 0;
    for (unsigned i = 4; i-- > 0;) {
        crc = crc << 8U | bytes[at + i];
    }
    return crc;
}

// A cursor moved by the delta that `word` gives, within [0, limit]; nothing when it would
// leave that.
std::optional<std::uint64_t> moved(std::uint64_t cursor, std::uint64_t word, std::uint64_t limit) {
    const std::uint64_t distance = word >> 1U;
    if ((word & 1U) != 0) {
        return distance <= cursor ? std::optional<std::uint64_t>(cursor - distance) : std::nullopt;
    }
    return distance <= limit - cursor ? std::optional<std::uint64_t>(cursor + distance)
                                      : std::nullopt;
}

// Runs the actions of a patch: with no output it only checks them, else it writes the
// target into it, or, given the image the patch must give, compares each action's bytes
// with it. Each action is checked before it moves anything.
class action_runner {
  public:
    action_runner(std::span<const std::uint8_t> patch, std::size_t end,
                  std::span<const std::uint8_t> source, std::uint64_t target_size,
                  std::vector<std::uint8_t>* output, std::span<const std::uint8_t> expected = {})
        : patch_(patch),
          end_(end),
          source_(source),
          target_size_(target_size),
          output_(output),
          expected_(expected) {}

    // Whether an action's bytes differed from those expected.
    [[nodiscard]] bool differs() const { return differs_; }

    // The actions in [at, end).
    patch_error run(std::size_t at, patch_facts& facts) {
        at_ = at;
        facts.records = 0;
        while (at_ < end_) {
            facts.failed_at = at_;
            if (const patch_error error = step(); error != patch_error::none) {
                return error;
            }
            ++facts.records;
        }
        facts.failed_at = at_;
        return out_ == target_size_ ? patch_error::none : patch_error::bps_output_short;
    }

  private:
    patch_error step() {
        std::uint64_t word = 0;
        if (const patch_error error = read_number(patch_, at_, end_, word);
            error != patch_error::none) {
            return error;
        }
        const auto kind = static_cast<action>(word & 3U);
        const std::uint64_t length = (word >> 2U) + 1;
        if (length > target_size_ - out_) {
            return patch_error::bps_output_past_target;
        }
        patch_error error = patch_error::none;
        switch (kind) {
            case action::source_read:
                error = source_read(length);
                break;
            case action::target_read:
                error = target_read(length);
                break;
            case action::source_copy:
                error = source_copy(length);
                break;
            case action::target_copy:
                error = target_copy(length);
                break;
        }
        if (error == patch_error::none) {
            out_ += length;
        }
        return error;
    }

    // Appends to the output, whose room is reserved: nothing is written twice.
    void copy(const std::uint8_t* from, std::uint64_t length) {
        if (output_ != nullptr) {
            output_->insert(output_->end(), from, from + length);
        }
        if (!expected_.empty() && !std::equal(from, from + length, expected_.data() + out_)) {
            differs_ = true;
        }
    }

    patch_error source_read(std::uint64_t length) {
        if (out_ > source_.size() || length > source_.size() - out_) {
            return patch_error::bps_read_past_source;
        }
        copy(source_.data() + out_, length);
        return patch_error::none;
    }

    patch_error target_read(std::uint64_t length) {
        if (length > end_ - at_) {
            return patch_error::bps_cut_short;
        }
        copy(patch_.data() + at_, length);
        at_ += static_cast<std::size_t>(length);
        return patch_error::none;
    }

    // The cursor a copy starts from, moved by the number that follows its action.
    patch_error moved_cursor(std::uint64_t& cursor, std::uint64_t limit,
                             std::optional<std::uint64_t>& from) {
        std::uint64_t delta = 0;
        if (const patch_error error = read_number(patch_, at_, end_, delta);
            error != patch_error::none) {
            return error;
        }
        from = moved(cursor, delta, limit);
        return patch_error::none;
    }

    patch_error source_copy(std::uint64_t length) {
        std::optional<std::uint64_t> from;
        if (const patch_error error = moved_cursor(source_cursor_, source_.size(), from);
            error != patch_error::none) {
            return error;
        }
        if (!from || length > source_.size() - *from) {
            return patch_error::bps_copy_outside_source;
        }
        copy(source_.data() + *from, length);
        source_cursor_ = *from + length;
        return patch_error::none;
    }

    // Only bytes already written; a copy may overlap what it writes, byte after byte, as a
    // run does.
    patch_error target_copy(std::uint64_t length) {
        std::optional<std::uint64_t> from;
        if (const patch_error error = moved_cursor(target_cursor_, target_size_, from);
            error != patch_error::none) {
            return error;
        }
        if (!from || *from >= out_) {
            return patch_error::bps_copy_outside_target;
        }
        // Up to here the target is the expected image, or it already differs.
        if (!expected_.empty()) {
            copy(expected_.data() + *from, length);
        }
        if (output_ != nullptr) {
            output_->resize(output_->size() + length);
            std::uint8_t* const bytes = output_->data();
            if (out_ - *from >= length) {
                std::copy_n(bytes + *from, length, bytes + out_);
            } else {
                for (std::uint64_t i = 0; i < length; ++i) {
                    bytes[out_ + i] = bytes[*from + i];
                }
            }
        }
        target_cursor_ = *from + length;
        return patch_error::none;
    }

    std::span<const std::uint8_t> patch_;
    std::size_t end_;
    std::span<const std::uint8_t> source_;
    std::uint64_t target_size_;
    std::vector<std::uint8_t>* output_;
    std::span<const std::uint8_t> expected_;
    bool differs_ = false;
    std::size_t at_ = 0;
    std::uint64_t out_ = 0;
    std::uint64_t source_cursor_ = 0;
    std::uint64_t target_cursor_ = 0;
};

}  // namespace

void put_number(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (true) {
        const auto low = static_cast<std::uint8_t>(value & value_bits);
        value >>= bits_per_byte;
        if (value == 0) {
            out.push_back(low | last_byte_flag);
            return;
        }
        out.push_back(low);
        --value;
    }
}

std::size_t number_size(std::uint64_t value) {
    std::size_t size = 1;
    for (value >>= bits_per_byte; value != 0; value >>= bits_per_byte) {
        --value;
        ++size;
    }
    return size;
}

patch_error read_number(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t end,
                        std::uint64_t& value) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t data = 0;
    std::uint64_t shift = 1;
    while (true) {
        if (at >= end) {
            return patch_error::bps_cut_short;
        }
        const std::uint8_t byte = bytes[at++];
        const std::uint64_t part = byte & value_bits;
        if (part != 0 && (shift > most / part || data > most - part * shift)) {
            return patch_error::bps_number_too_large;
        }
        data += part * shift;
        if ((byte & last_byte_flag) != 0) {
            value = data;
            return patch_error::none;
        }
        if (shift > most >> bits_per_byte) {
            return patch_error::bps_number_too_large;
        }
        shift <<= bits_per_byte;
        if (data > most - shift) {
            return patch_error::bps_number_too_large;
        }
        data += shift;
    }
}

patch_writer::patch_writer(std::uint64_t source_size, std::uint64_t target_size)
    : patch_(header.begin(), header.end()) {
    put_number(patch_, source_size);
    put_number(patch_, target_size);
    put_number(patch_, 0);  // no metadata
}

void patch_writer::source_read(std::uint64_t length) {
    put_number(patch_, action_word(action::source_read, length));
}

void patch_writer::target_read(std::span<const std::uint8_t> bytes) {
    put_number(patch_, action_word(action::target_read, bytes.size()));
    patch_.insert(patch_.end(), bytes.begin(), bytes.end());
}

void patch_writer::source_copy(std::uint64_t from, std::uint64_t length) {
    put_number(patch_, action_word(action::source_copy, length));
    put_number(patch_, delta_word(static_cast<std::int64_t>(from - source_cursor_)));
    source_cursor_ = from + length;
}

void patch_writer::target_copy(std::uint64_t from, std::uint64_t length) {
    put_number(patch_, action_word(action::target_copy, length));
    put_number(patch_, delta_word(static_cast<std::int64_t>(from - target_cursor_)));
    target_cursor_ = from + length;
}

std::vector<std::uint8_t> patch_writer::finish(std::uint32_t source_crc, std::uint32_t target_crc) {
    put_crc(patch_, source_crc);
    put_crc(patch_, target_crc);
    put_crc(patch_, crc32_of(patch_));
    return std::move(patch_);
}

std::vector<stretch> linear_reads(std::span<const std::uint8_t> source,
                                  std::span<const std::uint8_t> target) {
    const std::size_t common = std::min(source.size(), target.size());
    std::vector<stretch> changed;
    for (std::size_t at = 0; at < common;) {
        const std::size_t begin =
            byte_scan::first_difference(source.data(), target.data(), at, common);
        if (begin == common) {
            break;
        }
        const std::size_t end =
            byte_scan::first_agreement(source.data(), target.data(), begin, common);
        changed.push_back({begin, end});
        at = end;
    }
    if (target.size() > common) {
        if (!changed.empty() && changed.back().end == common) {
            changed.back().end = target.size();
        } else {
            changed.push_back({common, target.size()});
        }
    }
    // An unchanged stretch between two changed ones is folded into one TargetRead when
    // the three actions would cost more than its bytes.
    std::vector<stretch> reads;
    for (const stretch& next : changed) {
        if (!reads.empty()) {
            stretch& last = reads.back();
            const std::size_t between = next.begin - last.end;
            const std::size_t apart =
                number_size(action_word(action::target_read, last.end - last.begin)) +
                number_size(action_word(action::source_read, between)) +
                number_size(action_word(action::target_read, next.end - next.begin));
            const std::size_t folded =
                number_size(action_word(action::target_read, next.end - last.begin)) + between;
            if (folded < apart) {
                last.end = next.end;
                continue;
            }
        }
        reads.push_back(next);
    }
    return reads;
}

std::size_t linear_size(std::span<const std::uint8_t> source, std::span<const std::uint8_t> target,
                        const std::vector<stretch>& reads) {
    std::size_t size = header.size() + number_size(source.size()) + number_size(target.size()) +
                       number_size(0) + checksums_size;
    std::size_t at = 0;
    for (const stretch& read : reads) {
        if (read.begin > at) {
            size += number_size(action_word(action::source_read, read.begin - at));
        }
        size += number_size(action_word(action::target_read, read.end - read.begin)) +
                (read.end - read.begin);
        at = read.end;
    }
    if (at < target.size()) {
        size += number_size(action_word(action::source_read, target.size() - at));
    }
    return size;
}

std::vector<std::uint8_t> make_linear(std::span<const std::uint8_t> source,
                                      std::span<const std::uint8_t> target,
                                      const std::vector<stretch>& reads, std::uint32_t source_crc,
                                      std::uint32_t target_crc) {
    patch_writer writer(source.size(), target.size());
    std::size_t at = 0;
    for (const stretch& read : reads) {
        if (read.begin > at) {
            writer.source_read(read.begin - at);
        }
        writer.target_read(target.subspan(read.begin, read.end - read.begin));
        at = read.end;
    }
    if (at < target.size()) {
        writer.source_read(target.size() - at);
    }
    return writer.finish(source_crc, target_crc);
}

std::vector<std::uint8_t> make_linear(std::span<const std::uint8_t> source,
                                      std::span<const std::uint8_t> target,
                                      std::uint32_t source_crc, std::uint32_t target_crc) {
    return make_linear(source, target, linear_reads(source, target), source_crc, target_crc);
}

namespace {

// The checks of the patch as a whole and of the original, before any action; `at` and
// `end` bound the actions then.
patch_error read_header(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::uint32_t source_crc, std::uint64_t largest_target, patch_facts& facts,
                        std::size_t& at, std::size_t& end) {
    facts = {};
    facts.kind = patch_kind::bps;
    if (patch.size() < header.size() || !std::equal(header.begin(), header.end(), patch.begin())) {
        return patch_error::not_a_patch;
    }
    if (patch.size() < header.size() + checksums_size) {
        return patch_error::bps_cut_short;
    }
    end = patch.size() - checksums_size;
    facts.source_crc = crc_at(patch, end);
    facts.target_crc = crc_at(patch, end + 4);
    facts.patch_crc = crc_at(patch, end + 8);
    facts.patch_crc_found = crc32_of(patch.first(patch.size() - 4));
    if (facts.patch_crc_found != facts.patch_crc) {
        return patch_error::bps_patch_crc;
    }
    at = header.size();
    const std::pair<std::uint64_t*, patch_place> numbers[] = {
        {&facts.source_size, patch_place::source_size},
        {&facts.target_size, patch_place::target_size},
        {&facts.metadata_size, patch_place::metadata}};
    for (const auto& [number, place] : numbers) {
        facts.failed_at = at;
        facts.failed_in = place;
        if (const patch_error error = read_number(patch, at, end, *number);
            error != patch_error::none) {
            return error;
        }
    }
    if (facts.metadata_size > end - at) {
        return patch_error::bps_metadata_cut_short;
    }
    at += static_cast<std::size_t>(facts.metadata_size);
    facts.failed_in = patch_place::records;
    if (facts.source_size != source.size()) {
        return patch_error::bps_source_size;
    }
    if (facts.source_crc != source_crc) {
        return patch_error::bps_source_crc;
    }
    if (facts.target_size > largest_target) {
        return patch_error::bps_target_too_large;
    }
    return patch_error::none;
}

}  // namespace

patch_error apply(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                  std::uint32_t source_crc, std::vector<std::uint8_t>& output, patch_facts& facts,
                  std::uint64_t largest_target) {
    output.clear();
    std::size_t at = 0;
    std::size_t end = 0;
    if (const patch_error error =
            read_header(patch, source, source_crc, largest_target, facts, at, end);
        error != patch_error::none) {
        return error;
    }
    if (const patch_error error =
            action_runner(patch, end, source, facts.target_size, nullptr).run(at, facts);
        error != patch_error::none) {
        return error;
    }
    try {
        output.reserve(static_cast<std::size_t>(facts.target_size));
    } catch (const std::bad_alloc&) {
        return patch_error::out_of_memory;
    } catch (const std::length_error&) {
        return patch_error::out_of_memory;
    }
    static_cast<void>(action_runner(patch, end, source, facts.target_size, &output).run(at, facts));
    facts.output_sums = sums_of(output);
    facts.target_crc_found = facts.output_sums.whole;
    if (facts.target_crc_found != facts.target_crc) {
        output.clear();
        return patch_error::bps_target_crc;
    }
    return patch_error::none;
}

patch_error check_gives(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> source,
                        std::uint32_t source_crc, std::span<const std::uint8_t> expected) {
    // Nothing is allocated here: the target is the image in memory, of any size.
    constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();
    patch_facts facts;
    std::size_t at = 0;
    std::size_t end = 0;
    if (const patch_error error = read_header(patch, source, source_crc, no_limit, facts, at, end);
        error != patch_error::none) {
        return error;
    }
    if (facts.target_size != expected.size()) {
        return patch_error::not_reproduced;
    }
    action_runner runner(patch, end, source, facts.target_size, nullptr, expected);
    if (const patch_error error = runner.run(at, facts); error != patch_error::none) {
        return error;
    }
    return runner.differs() ? patch_error::not_reproduced : patch_error::none;
}

}  // namespace bps
