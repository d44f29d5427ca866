// The tests' own reader of IPS patches, written from the format alone and sharing no code
// with the programs: it applies a patch, or says why not, and lists the records it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

// A patch of hand-made parts: "PATCH", then the parts as they are.
inline std::vector<std::uint8_t> ips_of(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> patch{'P', 'A', 'T', 'C', 'H'};
    for (const auto& part : parts) {
        patch.insert(patch.end(), part.begin(), part.end());
    }
    return patch;
}

// The end marker.
inline const std::vector<std::uint8_t> ips_eof{'E', 'O', 'F'};

struct ips_record {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool run = false;
};

struct ips_result {
    std::string refusal;  // empty when the patch applied
    std::vector<std::uint8_t> output;
    std::vector<ips_record> records;
    std::optional<std::size_t> truncated_to;
};

// One record at `at` applied to the result, `at` moved past it; the reason for a refusal,
// or nothing.
inline const char* read_ips_record(const std::vector<std::uint8_t>& patch, std::size_t& at,
                                   std::size_t offset, std::size_t reach, ips_result& result) {
    const auto big_endian = [&](std::size_t i, std::size_t count) {
        std::size_t value = 0;
        for (std::size_t k = 0; k < count; ++k) {
            value = value << 8 | patch[i + k];
        }
        return value;
    };
    if (at + 5 > patch.size()) {
        return "cut short";
    }
    std::size_t length = big_endian(at + 3, 2);
    at += 5;
    const bool run = length == 0;
    std::uint8_t value = 0;
    if (run) {
        if (at + 3 > patch.size()) {
            return "cut short";
        }
        length = big_endian(at, 2);
        value = patch[at + 2];
        at += 3;
        if (length == 0) {
            return "empty run";
        }
    } else if (at + length > patch.size()) {
        return "cut short";
    }
    if (offset + length > reach) {
        return "out of reach";
    }
    if (result.output.size() < offset + length) {
        result.output.resize(offset + length, 0);
    }
    for (std::size_t i = 0; i < length; ++i) {
        result.output[offset + i] = run ? value : patch[at + i];
    }
    at += run ? 0 : length;
    result.records.push_back({offset, length, run});
    return nullptr;
}

inline ips_result read_ips(const std::vector<std::uint8_t>& patch,
                           const std::vector<std::uint8_t>& source, std::size_t reach = 0x1000000) {
    ips_result result;
    const auto refuse = [&](const char* why) {
        result.refusal = why;
        result.output.clear();
        return result;
    };
    const auto offset_at = [&](std::size_t i) {
        return std::size_t{patch[i]} << 16 | std::size_t{patch[i + 1]} << 8 | patch[i + 2];
    };
    if (patch.size() < 5 || std::string(patch.begin(), patch.begin() + 5) != "PATCH") {
        return refuse("not IPS");
    }
    result.output = source;
    std::size_t at = 5;
    while (true) {
        if (at + 3 > patch.size()) {
            return refuse("cut short");
        }
        const std::size_t offset = offset_at(at);
        if (offset == 0x454F46) {  // "EOF"
            at += 3;
            break;
        }
        if (const char* why = read_ips_record(patch, at, offset, reach, result); why != nullptr) {
            return refuse(why);
        }
    }
    if (patch.size() - at == 3) {
        const std::size_t size = offset_at(at);
        if (size > result.output.size()) {
            return refuse("truncation past the end");
        }
        result.output.resize(size);
        result.truncated_to = size;
    } else if (patch.size() != at) {
        return refuse("bytes after the end");
    }
    return result;
}

}  // namespace model
