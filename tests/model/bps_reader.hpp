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

struct bps_result {
    std::string refusal;  // empty when the patch applied
    std::vector<std::uint8_t> output;
    std::array<std::size_t, 4> actions{};  // SourceRead, TargetRead, SourceCopy, TargetCopy
};

inline bps_result read_bps(const std::vector<std::uint8_t>& patch,
                           const std::vector<std::uint8_t>& source,
                           std::uint64_t largest_target = std::uint64_t{1} << 28) {
    bps_result result;
    const auto refuse = [&](const char* why) {
        result.refusal = why;
        result.output.clear();
        return result;
    };
    if (patch.size() < 16 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") {
        return refuse("not BPS");
    }
    const std::size_t end = patch.size() - 12;
    const auto le32 = [&](std::size_t i) {
        std::uint32_t value = 0;
        for (std::size_t k = 4; k-- > 0;) {
            value = value << 8 | patch[i + k];
        }
        return value;
    };
    if (crc32_model(patch, patch.size() - 4) != le32(end + 8)) {
        return refuse("patch CRC-32");
    }
    std::size_t at = 4;
    bool bad_number = false;
    const auto number = [&]() {
        std::uint64_t data = 0;
        std::uint64_t shift = 1;
        for (int bytes = 0; bytes < 10; ++bytes) {
            if (at >= end) {
                break;
            }
            const std::uint8_t x = patch[at++];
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
        bad_number = true;
        return std::uint64_t{0};
    };
    const std::uint64_t source_size = number();
    const std::uint64_t target_size = number();
    const std::uint64_t metadata = number();
    if (bad_number || metadata > end - at) {
        return refuse("header");
    }
    at += metadata;
    if (source_size != source.size() || le32(end) != crc32_model(source)) {
        return refuse("source");
    }
    if (target_size > largest_target) {
        return refuse("target size");
    }
    std::vector<std::uint8_t>& out = result.output;
    std::int64_t source_cursor = 0;
    std::int64_t target_cursor = 0;
    while (at < end) {
        const std::uint64_t word = number();
        const std::uint64_t length = (word >> 2) + 1;
        const unsigned kind = word & 3;
        if (bad_number || length > target_size - out.size()) {
            return refuse("action");
        }
        ++result.actions[kind];
        if (kind == 0) {
            if (out.size() + length > source.size()) {
                return refuse("SourceRead");
            }
            for (std::uint64_t i = 0; i < length; ++i) {
                out.push_back(source[out.size()]);
            }
        } else if (kind == 1) {
            if (length > end - at) {
                return refuse("TargetRead");
            }
            out.insert(out.end(), patch.begin() + static_cast<std::ptrdiff_t>(at),
                       patch.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        } else {
            const std::uint64_t delta_word = number();
            const auto delta = static_cast<std::int64_t>(delta_word >> 1);
            std::int64_t& cursor = kind == 2 ? source_cursor : target_cursor;
            if (bad_number ||
                __builtin_add_overflow(cursor, (delta_word & 1) != 0 ? -delta : delta, &cursor) ||
                cursor < 0) {
                return refuse("copy");
            }
            for (std::uint64_t i = 0; i < length; ++i) {
                const auto from = static_cast<std::uint64_t>(cursor);
                if (kind == 2 ? from >= source.size() : from >= out.size()) {
                    return refuse("copy");
                }
                out.push_back(kind == 2 ? source[from] : out[from]);
                ++cursor;
            }
        }
    }
    if (out.size() != target_size) {
        return refuse("target size");
    }
    if (crc32_model(out) != le32(end + 4)) {
        return refuse("target CRC-32");
    }
    return result;
}

}  // namespace model
