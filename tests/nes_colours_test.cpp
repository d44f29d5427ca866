#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "nes_colours/nes_colours.hpp"

namespace {

struct rgb {
    int red, green, blue;
};

rgb built_in(std::uint8_t number) {
    const nes_palette& palette = built_in_palette();
    const std::size_t at = std::size_t{number} * 3;
    return {palette.at(at), palette.at(at + 1), palette.at(at + 2)};
}

int brightness(const rgb& c) {
    return c.red + c.green + c.blue;
}

// The colours whose look everyone agrees on.
TEST(nes_colours, the_built_in_palette_shows_the_colours_everyone_knows) {
    const rgb black = built_in(0x0F);
    EXPECT_EQ(brightness(black), 0);
    const rgb white = built_in(0x30);
    EXPECT_GE(white.red, 0xF0);
    EXPECT_GE(white.green, 0xF0);
    EXPECT_GE(white.blue, 0xF0);
    const rgb red = built_in(0x16);
    EXPECT_GT(red.red, 2 * red.green);
    EXPECT_GT(red.red, 2 * red.blue);
    const rgb green = built_in(0x1A);
    EXPECT_GT(green.green, 2 * green.red);
    EXPECT_GT(green.green, 2 * green.blue);
    const rgb blue = built_in(0x12);
    EXPECT_GT(blue.blue, 2 * blue.red);
    EXPECT_GT(blue.blue, green.blue);
    EXPECT_GT(blue.blue, blue.green);
}

TEST(nes_colours, the_greys_stand_in_the_order_of_their_brightness) {
    const std::array<std::uint8_t, 4> greys = {0x2D, 0x00, 0x10, 0x3D};
    for (std::size_t k = 0; k < greys.size(); ++k) {
        const rgb grey = built_in(greys.at(k));
        EXPECT_EQ(grey.red, grey.green) << k;
        EXPECT_EQ(grey.green, grey.blue) << k;
        if (k > 0) {
            EXPECT_LT(brightness(built_in(greys.at(k - 1))), brightness(grey)) << k;
        }
    }
}

TEST(nes_colours, colours_of_numbers_are_the_palettes) {
    const four_colours colours = colours_of({0x0F, 0x16, 0x27, 0x30}, built_in_palette());
    for (std::size_t k = 0; k < 4; ++k) {
        const std::array<std::uint8_t, 4> numbers = {0x0F, 0x16, 0x27, 0x30};
        const rgb expected = built_in(numbers.at(k));
        EXPECT_EQ(colours.at(3 * k), expected.red);
        EXPECT_EQ(colours.at(3 * k + 1), expected.green);
        EXPECT_EQ(colours.at(3 * k + 2), expected.blue);
    }
}

// Numbered choices win over the one without a number, whatever their order.
TEST(nes_colours, a_picture_takes_its_numbered_choice_first) {
    const plan_reading reading = read_colour_plan(
        {"#010203,#040506,#070809,#0A0B0C", "2-3=#FF0000,#00FF00,#0000FF,#FFFFFF"}, std::nullopt);
    ASSERT_FALSE(reading.refusal);
    EXPECT_EQ(picture_colours(reading.plan, 1)->at(0), 0x01);
    EXPECT_EQ(picture_colours(reading.plan, 2)->at(0), 0xFF);
    EXPECT_EQ(picture_colours(reading.plan, 3)->at(0), 0xFF);
    EXPECT_EQ(picture_colours(reading.plan, 4)->at(0), 0x01);
    const plan_reading numbered = read_colour_plan({"2=0F,16,27,30"}, std::nullopt);
    EXPECT_FALSE(picture_colours(numbered.plan, 1));
    EXPECT_TRUE(picture_colours(numbered.plan, 2));
}

// "=" in a dump's name is the name's, and a number of pictures comes before "@" only.
TEST(nes_colours, a_dump_may_hold_an_equals_sign_in_its_name) {
    const choice_reading unnumbered = read_colour_choice("@no=such.bin");
    ASSERT_TRUE(unnumbered.refusal);
    EXPECT_EQ(unnumbered.refusal->words.substr(0, 41), "--colors @no=such.bin: cannot read no=suc");
    EXPECT_FALSE(unnumbered.choice.first);
    const choice_reading numbered = read_colour_choice("2=@no=such.bin");
    EXPECT_EQ(numbered.choice.first, 2U);
}

// Two colours are too close when every channel of the two lies within 0x40 (twice the
// tolerance): the first such pair, by value.
TEST(nes_colours, the_first_two_colours_too_close_to_tell_apart) {
    const struct {
        const char* name;
        four_colours colours;
        std::optional<std::pair<int, int>> close;
        int tolerance = pcx_colour_tolerance;
    } cases[] = {
        {"far apart", {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}, std::nullopt},
        {"equal", {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0}, std::pair(1, 3)},
        {"0x40 in every channel",
         {0x10, 0x20, 0x30, 0x50, 0x60, 0x70, 0xFF, 0, 0, 0, 0xFF, 0},
         std::pair(0, 1)},
        {"0x41 in one channel",
         {0x10, 0x20, 0x30, 0x51, 0x60, 0x70, 0xFF, 0, 0, 0, 0xFF, 0},
         std::nullopt},
        {"two pairs, the first told", {9, 9, 9, 0xFF, 0, 0, 0, 0, 0, 0xF0, 0, 0}, std::pair(0, 2)},
        {"0x10 in every channel, told within 0x08",
         {0x10, 0x20, 0x30, 0x20, 0x30, 0x40, 0xFF, 0, 0, 0, 0xFF, 0},
         std::pair(0, 1),
         8},
        {"0x11 in one channel, told within 0x08",
         {0x10, 0x20, 0x30, 0x21, 0x30, 0x40, 0xFF, 0, 0, 0, 0xFF, 0},
         std::nullopt,
         8},
    };
    static_assert(pcx_colour_tolerance == 0x20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<close_values> close = closest_values(c.colours, c.tolerance);
        ASSERT_EQ(close.has_value(), c.close.has_value());
        if (close) {
            EXPECT_EQ(close->first, c.close->first);
            EXPECT_EQ(close->second, c.close->second);
        }
    }
}

}  // namespace
