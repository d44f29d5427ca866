#include "picture_count.hpp"

#include <algorithm>
#include <limits>

namespace {

constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
// One beyond, so that the smallest value is reached by negation.
constexpr std::int64_t largest_magnitude = largest + 1;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::int32_t read_picture_count(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Saturates, so any number of digits stays in range.
    std::int64_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), largest_magnitude);
    }
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, largest);
    return value < 1 ? 1 : static_cast<std::int32_t>(value);
}
