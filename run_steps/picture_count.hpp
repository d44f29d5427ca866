// The picture count on the command line of TILEPUT and TILECHECK.
#pragma once

#include <cstdint>
#include <string_view>

// Reads the count as the standard base-10 text-to-long conversion does (leading white
// space, one sign, the digits up to the first other character, 0 without digits),
// clamped to the signed 32-bit range; anything below 1 counts as 1.
[[nodiscard]] std::int32_t read_picture_count(std::string_view text);
