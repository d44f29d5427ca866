#include "nes_colours.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "file_io/file_io.hpp"
#include "run_steps/run_steps.hpp"

namespace {

// ---- The built-in palette ------------------------------------------------------------
// The composite signal of the NES picture processor as the NTSC video article of the
// NESdev wiki models it (levels measured by lidnariq, decoded as Bisqwit's palette
// generator there does): each colour is a square wave of 12 phases between a low and a
// high voltage of its level; hue 0 is the high voltage alone, hue D the low one alone and
// hues E and F black. Its average is the luma, its phase the chroma, decoded to RGB with
// the FCC YIQ matrix.
constexpr std::array<double, 4> low_volts = {0.350, 0.518, 0.962, 1.550};
constexpr std::array<double, 4> high_volts = {1.094, 1.506, 1.962, 1.962};
constexpr double black_volts = 0.518;
constexpr double white_volts = 1.962;
constexpr int phases = 12;
// The decoder's reference phase, in steps of the 12: chosen so that the hues fall where a
// television shows them (hue 6 red, hue A green, hue 2 blue).
constexpr double reference_phase = 4.0;

[[nodiscard]] double signal_at(int hue, int level, int phase) {
    if (hue >= 0xE) {
        return 0.0;  // black
    }
    const bool high = hue == 0 || (hue < 0xD && (hue + phase) % phases < phases / 2);
    const double volts = high ? high_volts.at(static_cast<std::size_t>(level))
                              : low_volts.at(static_cast<std::size_t>(level));
    return (volts - black_volts) / (white_volts - black_volts);
}

[[nodiscard]] std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

[[nodiscard]] nes_palette modelled_palette() {
    nes_palette palette{};
    for (int number = 0; number < nes_colour_count; ++number) {
        const int hue = number & 0xF;
        const int level = number >> 4;
        double y = 0;
        double i = 0;
        double q = 0;
        for (int p = 0; p < phases; ++p) {
            const double v = signal_at(hue, level, p) / phases;
            const double angle = std::numbers::pi * 2 * (p + reference_phase) / phases;
            y += v;
            i += v * std::cos(angle);
            q += v * std::sin(angle);
        }
        const auto at = static_cast<std::size_t>(number) * 3;
        palette[at] = to_byte(y + 0.956 * i + 0.621 * q);
        palette[at + 1] = to_byte(y - 0.272 * i - 0.647 * q);
        palette[at + 2] = to_byte(y - 1.106 * i + 1.703 * q);
    }
    return palette;
}

// ---- Reading the words ---------------------------------------------------------------

constexpr std::string_view forms =
    "four NES colour numbers as 0F,16,27,30, four RGB colours as "
    "#000000,#B53120,#EA9E22,#FFFFFF, or @FILE or @FILE:K, a palette dump";

[[nodiscard]] colour_refusal usage(const std::string& words) {
    return {.words = words, .status = status_usage_or_open};
}

[[nodiscard]] std::optional<std::uint32_t> hex_of(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

[[nodiscard]] std::optional<std::uint32_t> picture_number_of(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value == 0) {
        return std::nullopt;
    }
    return value;
}

[[nodiscard]] std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos;
         comma = text.find(',')) {
        parts.push_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    parts.push_back(text);
    return parts;
}

// The sizes of a palette dump, and where its palette stands.
constexpr std::size_t background_dump_size = 16;
constexpr std::size_t palette_dump_size = 32;
constexpr std::size_t ppu_dump_size = 16384;
constexpr std::size_t ppu_palette_offset = 0x3F00;
constexpr std::uint8_t colour_bits = 0x3F;

// The four colour numbers of sub-palette k of a dump, as the hardware shows them.
[[nodiscard]] std::optional<colour_refusal> read_dump(std::string_view text,
                                                      const std::string& argument,
                                                      std::array<std::uint8_t, 4>& numbers) {
    std::string path(text);
    std::size_t sub_palette = 0;
    if (const std::size_t colon = path.rfind(':');
        colon != std::string::npos && colon + 2 == path.size() && path[colon + 1] >= '0' &&
        path[colon + 1] <= '7') {
        sub_palette = static_cast<std::size_t>(path[colon + 1] - '0');
        path.resize(colon);
    }
    file_bytes bytes;
    if (read_file(path, ppu_dump_size, 0, bytes) != 0) {
        return usage("--colors " + argument + ": cannot read " + path + ": " + file_error_text());
    }
    const std::size_t size = bytes.size;
    if (size != background_dump_size && size != palette_dump_size && size != ppu_dump_size) {
        return usage("--colors " + argument + ": " + path + " holds " + std::to_string(size) +
                     " bytes; a palette dump holds 16, 32 or 16384");
    }
    if (size == background_dump_size && sub_palette >= 4) {
        return usage("--colors " + argument + ": " + path +
                     " holds 16 bytes, the background sub-palettes 0 to 3 alone");
    }
    const std::size_t start = size == ppu_dump_size ? ppu_palette_offset : 0;
    for (std::size_t entry = 0; entry < numbers.size(); ++entry) {
        // Entry 0 of every sub-palette shows the shared background colour at $3F00.
        const std::size_t at = entry == 0 ? start : start + 4 * sub_palette + entry;
        numbers.at(entry) = bytes.head.at(at) & colour_bits;
    }
    return std::nullopt;
}

[[nodiscard]] std::optional<colour_refusal> read_four(std::string_view text,
                                                      colour_choice& choice) {
    const std::string& argument = choice.argument;
    if (text.starts_with('@')) {
        std::array<std::uint8_t, 4> numbers{};
        if (auto refusal = read_dump(text.substr(1), argument, numbers)) {
            return refusal;
        }
        choice.numbers = numbers;
        return std::nullopt;
    }
    const std::vector<std::string_view> parts = split_commas(text);
    if (parts.size() != 4) {
        return usage("--colors " + argument + ": give " + std::string(forms));
    }
    const bool rgb = parts.front().starts_with('#');
    std::array<std::uint8_t, 4> numbers{};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string_view part = parts[k];
        if (rgb) {
            const std::optional<std::uint32_t> value =
                part.size() == 7 && part.starts_with('#') ? hex_of(part.substr(1)) : std::nullopt;
            if (!value) {
                return usage("--colors " + argument + ": " + std::string(part) +
                             " is no RGB colour (#RRGGBB)");
            }
            choice.rgb.at(3 * k) = static_cast<std::uint8_t>(*value >> 16);
            choice.rgb.at(3 * k + 1) = static_cast<std::uint8_t>(*value >> 8);
            choice.rgb.at(3 * k + 2) = static_cast<std::uint8_t>(*value);
        } else {
            const std::optional<std::uint32_t> value =
                part.size() <= 2 ? hex_of(part) : std::nullopt;
            if (!value || *value >= nes_colour_count) {
                return usage("--colors " + argument + ": " + std::string(part) +
                             " is no NES colour number (00 to 3F)");
            }
            numbers.at(k) = static_cast<std::uint8_t>(*value);
        }
    }
    if (!rgb) {
        choice.numbers = numbers;
    }
    return std::nullopt;
}

[[nodiscard]] bool overlap(const colour_choice& a, const colour_choice& b) {
    return a.first && b.first && *a.first <= *b.last && *b.first <= *a.last;
}

}  // namespace

std::string colour_text(std::span<const std::uint8_t, 3> colour) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02X%02X%02X", unsigned{colour[0]},
                  unsigned{colour[1]}, unsigned{colour[2]});
    return text.data();
}

const nes_palette& built_in_palette() {
    static const nes_palette palette = modelled_palette();
    return palette;
}

four_colours colours_of(const std::array<std::uint8_t, 4>& numbers, const nes_palette& palette) {
    four_colours colours{};
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        std::copy_n(palette.begin() + std::ptrdiff_t{3} * numbers.at(k), 3,
                    colours.begin() + 3 * k);
    }
    return colours;
}

nes_palette_reading read_nes_palette(const std::string& path) {
    nes_palette_reading reading;
    file_bytes bytes;
    if (read_file(path, pal_emphasis_size, 0, bytes) != 0) {
        reading.refusal = usage("--nes-palette " + path + ": cannot read it: " + file_error_text());
        return reading;
    }
    if (bytes.size != pal_plain_size && bytes.size != pal_emphasis_size) {
        reading.refusal =
            usage("--nes-palette " + path + ": it holds " + std::to_string(bytes.size) +
                  " bytes; a .pal file holds 192 (64 colours) or 1536 (512, "
                  "with the emphasis variants)");
        return reading;
    }
    std::copy_n(bytes.head.begin(), reading.palette.size(), reading.palette.begin());
    return reading;
}

choice_reading read_colour_choice(std::string_view argument) {
    choice_reading reading;
    colour_choice& choice = reading.choice;
    choice.argument = std::string(argument);
    std::string_view colours = argument;
    // A dump's name may hold "=": only a form that does not begin with "@" has a number.
    if (const std::size_t equals =
            argument.starts_with('@') ? std::string_view::npos : argument.find('=');
        equals != std::string_view::npos) {
        const std::string_view pictures = argument.substr(0, equals);
        const std::size_t dash = pictures.find('-');
        choice.first = picture_number_of(pictures.substr(0, dash));
        choice.last = dash == std::string_view::npos ? choice.first
                                                     : picture_number_of(pictures.substr(dash + 1));
        if (!choice.first || !choice.last || *choice.last < *choice.first) {
            reading.refusal = usage("--colors " + choice.argument + ": " + std::string(pictures) +
                                    " is no picture number N or range N-M (from 1, N <= M)");
            return reading;
        }
        colours = argument.substr(equals + 1);
    }
    reading.refusal = read_four(colours, choice);
    return reading;
}

plan_reading read_colour_plan(const std::vector<std::string_view>& colours,
                              std::optional<std::string_view> palette_path) {
    plan_reading reading;
    colour_plan& plan = reading.plan;
    plan.palette = built_in_palette();
    if (palette_path) {
        nes_palette_reading palette = read_nes_palette(std::string(*palette_path));
        if (palette.refusal) {
            reading.refusal = palette.refusal;
            return reading;
        }
        plan.palette = palette.palette;
    }
    for (const std::string_view argument : colours) {
        choice_reading choice = read_colour_choice(argument);
        if (choice.refusal) {
            reading.refusal = choice.refusal;
            return reading;
        }
        for (const colour_choice& earlier : plan.choices) {
            if (!earlier.first && !choice.choice.first) {
                reading.refusal =
                    usage("--colors " + earlier.argument + " and --colors " +
                          choice.choice.argument + ": two colours without a picture number");
                return reading;
            }
            if (overlap(earlier, choice.choice)) {
                reading.refusal = usage("--colors " + earlier.argument + " and --colors " +
                                        choice.choice.argument + ": their pictures overlap");
                return reading;
            }
        }
        plan.choices.push_back(std::move(choice.choice));
    }
    return reading;
}

std::optional<colour_refusal> check_picture_numbers(const colour_plan& plan,
                                                    std::uint32_t pictures) {
    for (const colour_choice& choice : plan.choices) {
        if (choice.last && *choice.last > pictures) {
            return usage("--colors " + choice.argument + ": the image holds " +
                         std::to_string(pictures) + " picture(s)");
        }
    }
    return std::nullopt;
}

std::optional<close_values> closest_values(const four_colours& colours, int tolerance) {
    const auto close = [&](std::size_t one, std::size_t other) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (std::abs(int{colours.at(3 * one + channel)} -
                         int{colours.at(3 * other + channel)}) > 2 * tolerance) {
                return false;
            }
        }
        return true;
    };
    for (std::uint8_t one = 0; one < 4; ++one) {
        for (auto other = static_cast<std::uint8_t>(one + 1); other < 4; ++other) {
            if (close(one, other)) {
                return close_values{.first = one, .second = other};
            }
        }
    }
    return std::nullopt;
}

std::optional<four_colours> picture_colours(const colour_plan& plan, std::uint32_t n) {
    // A numbered choice before the one without a number.
    const colour_choice* chosen = nullptr;
    for (const colour_choice& choice : plan.choices) {
        if (!choice.first) {
            chosen = chosen != nullptr ? chosen : &choice;
        } else if (*choice.first <= n && n <= *choice.last) {
            chosen = &choice;
            break;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return chosen->numbers ? colours_of(*chosen->numbers, plan.palette) : chosen->rgb;
}
