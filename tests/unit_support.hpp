// What the unit tests of the shared modules have in common.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// Short byte strings as hex, for readable test names.
inline void print_hex(const std::vector<std::uint8_t>& contents, std::ostream* os) {
    if (contents.empty()) {
        *os << "none";
    }
    constexpr const char* digits = "0123456789ABCDEF";
    for (const std::uint8_t b : contents) {
        *os << digits[b >> 4] << digits[b & 0xF] << ' ';
    }
}
