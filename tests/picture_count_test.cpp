#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "run_steps/picture_count.hpp"

namespace {

struct count_case {
    std::string text;
    std::int32_t count;
};

void PrintTo(const count_case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class picture_count : public testing::TestWithParam<count_case> {};

TEST_P(picture_count, reads_as_the_base_10_conversion_and_clamps) {
    EXPECT_EQ(read_picture_count(GetParam().text), GetParam().count)
        << '"' << GetParam().text << '"';
}

// 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, so it tells clamping from wrapping. The
// long row of zeros shows that many digits alone are no overflow.
INSTANTIATE_TEST_SUITE_P(
    table, picture_count,
    testing::Values(count_case{"5", 5}, count_case{"127", 127}, count_case{"128", 128},
                    count_case{"0", 1}, count_case{"-3", 1}, count_case{"", 1},
                    count_case{"abc", 1}, count_case{"+", 1}, count_case{"- 4", 1},
                    count_case{"4x", 4}, count_case{"12.5", 12}, count_case{"  \t\n7", 7},
                    count_case{"+9", 9}, count_case{"007", 7}, count_case{"++3", 1},
                    count_case{"2147483647", 2147483647}, count_case{"2147483648", 2147483647},
                    count_case{"4294967297", 2147483647}, count_case{"99999999999", 2147483647},
                    count_case{"-99999999999", 1},
                    count_case{"000000000000000000000000000000000000000000000000000000000000000"
                               "0000000000000000000000000000003",
                               3}));

}  // namespace
