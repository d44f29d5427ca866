// The tests' own reader and writer of BPS patches, written from the format alone and
// sharing no code with the programs (the CRC-32 is zlib's, as the format's own is): it
// applies a patch, or says why not, and counts the actions of each kind. The writer puts
// together patches of any content, hostile ones included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace model {

inline std::uint32_t crc32_model(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(count)));
}

inline std::uint32_t crc32_model(const std::vector<std::uint8_t>& bytes) {
    return crc32_model(bytes, bytes.size());
}

// The format's number: 7 bits a byte, low first, the last byte flagged, one less after
// each byte that is not the last.
inline void put_bps_number(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (true) {
        const auto low = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<std::uint8_t>(low | 0x80));
            return;
        }
        out.push_back(low);
        value -= 1;
    }
}

inline void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A patch whose actions are `actions`, as bytes, with the CRC-32s of `source` and
// `target` and its own.
inline std::vector<std::uint8_t> bps_patch(std::uint64_t source_size, std::uint64_t target_size,
                                           const std::vector<std::uint8_t>& actions,
                                           std::uint32_t source_crc, std::uint32_t target_crc) {
    std::vector<std::uint8_t> patch{'B', 'P', 'S', '1'};
    put_bps_number(patch, source_size);
    put_bps_number(patch, target_size);
    put_bps_number(patch, 0);
    patch.insert(patch.end(), actions.begin(), actions.end());
    put_le32(patch, source_crc);
    put_le32(patch, target_crc);
    put_le32(patch, crc32_model(patch));
    return patch;
}

// A SourceCopy or TargetCopy as it was run: `length` bytes written at `at` from `from`.
struct bps_copy {
    bool from_source = false;
    std::uint64_t at = 0;
    std::uint64_t from = 0;
    std::uint64_t length = 0;
};

struct bps_result {
    std::string refusal;  // empty when the patch applied
    std::vector<std::uint8_t> output;
    std::array<std::size_t, 4> actions{};  // SourceRead, TargetRead, SourceCopy, TargetCopy
    std::vector<bps_copy> copies;
};

// One pass over a patch, front to back; `why` is set at the first fault.
class bps_model_reader {
  public:
    bps_model_reader(const std::vector<std::uint8_t>& patch,
                     const std::vector<std::uint8_t>& source)
        : patch_(patch), source_(source), end_(patch.size() - 12) {}

    [[nodiscard]] std::uint32_t le32(std::size_t i) const {
        std::uint32_t value = 0;
        for (std::size_t k = 4; k-- > 0;) {
            value = value << 8 | patch_[i + k];
        }
        return value;
    }

    // The format's number; a fault when it runs into the checksums or past 64 bits.
    std::uint64_t number() {
        std::uint64_t data = 0;
        std::uint64_t shift = 1;
        for (int bytes = 0; bytes < 10 && at_ < end_; ++bytes) {
            const std::uint8_t x = patch_[at_++];
            std::uint64_t part = 0;
            if (__builtin_mul_overflow(std::uint64_t{x & 0x7FU}, shift, &part) ||
                __builtin_add_overflow(data, part, &data)) {
                break;
            }
            if ((x & 0x80) != 0) {
                return data;
            }
            if (shift > (std::uint64_t{1} << 56) ||
                __builtin_add_overflow(data, shift << 7, &data)) {
                break;
            }
            shift <<= 7;
        }
        fault("number");
        return 0;
    }

    void fault(const char* why) {
        if (why_.empty()) {
            why_ = why;
        }
    }
    [[nodiscard]] bool failed() const { return !why_.empty(); }
    [[nodiscard]] const std::string& why() const { return why_; }
    [[nodiscard]] std::size_t at() const { return at_; }
    void skip(std::uint64_t bytes) { at_ += bytes; }
    [[nodiscard]] std::size_t end() const { return end_; }

    // One action into `out`.
    void action(std::vector<std::uint8_t>& out, std::uint64_t target_size,
                std::array<std::size_t, 4>& counts, std::vector<bps_copy>& copies) {
        const std::uint64_t word = number();
        const std::uint64_t length = (word >> 2) + 1;
        const auto kind = static_cast<unsigned>(word & 3);
        if (failed() || length > target_size - out.size()) {
            fault("action");
            return;
        }
        ++counts[kind];
        if (kind == 0) {
            source_read(out, length);
        } else if (kind == 1) {
            target_read(out, length);
        } else {
            std::int64_t& cursor = kind == 2 ? source_cursor_ : target_cursor_;
            const std::uint64_t at = out.size();
            copy(out, length, cursor, kind == 2);
            copies.push_back({kind == 2, at, static_cast<std::uint64_t>(cursor) - length, length});
        }
    }

  private:
    void source_read(std::vector<std::uint8_t>& out, std::uint64_t length) {
        if (out.size() + length > source_.size()) {
            fault("SourceRead");
            return;
        }
        for (std::uint64_t i = 0; i < length; ++i) {
            out.push_back(source_[out.size()]);
        }
    }

    void target_read(std::vector<std::uint8_t>& out, std::uint64_t length) {
        if (length > end_ - at_) {
            fault("TargetRead");
            return;
        }
        out.insert(out.end(), patch_.begin() + static_cast<std::ptrdiff_t>(at_),
                   patch_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
    }

    void copy(std::vector<std::uint8_t>& out, std::uint64_t length, std::int64_t& cursor,
              bool from_source) {
        const std::uint64_t delta_word = number();
        const auto delta = static_cast<std::int64_t>(delta_word >> 1);
        if (failed() ||
            __builtin_add_overflow(cursor, (delta_word & 1) != 0 ? -delta : delta, &cursor) ||
            cursor < 0) {
            fault("copy");
            return;
        }
        for (std::uint64_t i = 0; i < length; ++i) {
            const auto from = static_cast<std::uint64_t>(cursor);
            if (from_source ? from >= source_.size() : from >= out.size()) {
                fault("copy");
                return;
            }
            out.push_back(from_source ? source_[from] : out[from]);
            ++cursor;
        }
    }

    const std::vector<std::uint8_t>& patch_;
    const std::vector<std::uint8_t>& source_;
    std::size_t end_;
    std::size_t at_ = 4;
    std::string why_;
    std::int64_t source_cursor_ = 0;
    std::int64_t target_cursor_ = 0;
};

inline bps_result read_bps(const std::vector<std::uint8_t>& patch,
                           const std::vector<std::uint8_t>& source,
                           std::uint64_t largest_target = std::uint64_t{1} << 28) {
    bps_result result;
    const auto refuse = [&](const std::string& why) {
        result.refusal = why;
        result.output.clear();
        return result;
    };
    if (patch.size() < 16 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") {
        return refuse("not BPS");
    }
    bps_model_reader reader(patch, source);
    if (crc32_model(patch, patch.size() - 4) != reader.le32(reader.end() + 8)) {
        return refuse("patch CRC-32");
    }
    const std::uint64_t source_size = reader.number();
    const std::uint64_t target_size = reader.number();
    const std::uint64_t metadata = reader.number();
    if (reader.failed() || metadata > reader.end() - reader.at()) {
        return refuse("header");
    }
    reader.skip(metadata);
    if (source_size != source.size() || reader.le32(reader.end()) != crc32_model(source)) {
        return refuse("source");
    }
    if (target_size > largest_target) {
        return refuse("target size");
    }
    while (reader.at() < reader.end() && !reader.failed()) {
        reader.action(result.output, target_size, result.actions, result.copies);
    }
    if (reader.failed()) {
        return refuse(reader.why());
    }
    if (result.output.size() != target_size) {
        return refuse("target size");
    }
    if (crc32_model(result.output) != reader.le32(reader.end() + 4)) {
        return refuse("target CRC-32");
    }
    return result;
}

}  // namespace model
