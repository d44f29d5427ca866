#include "command_line.hpp"

#include <optional>
#include <span>

#include "run_steps/run_steps.hpp"

namespace {

constexpr std::string_view option_start = "--";
constexpr std::string_view layout_option = "--layout";
constexpr std::string_view any_layout_option = "--any-layout";
constexpr std::string_view fix_option = "--fix";
constexpr std::string_view help_option = "--help";
constexpr std::string_view colours_option = "--colors";
constexpr std::string_view nes_palette_option = "--nes-palette";
constexpr std::string_view table_option = "--table";
constexpr std::string_view png_option = "--png";

struct reader {
    std::span<char* const> arguments;
    option_set accepted;
    std::size_t at = 0;
    bool layout_given = false;
    command_reading reading{};

    // Stops the reading at its first refusal.
    bool refuse(command_refusal refusal, std::string_view argument) {
        reading.refusal = refusal;
        reading.argument = argument;
        return false;
    }

    bool take_layout(std::string_view name) {
        if (layout_given) {
            return refuse(command_refusal::given_twice, layout_option);
        }
        layout_given = true;
        if (name.empty()) {
            return refuse(command_refusal::missing_layout, layout_option);
        }
        const std::optional<tile_layout> layout = layout_named(name);
        if (!layout) {
            return refuse(command_refusal::unknown_layout, name);
        }
        reading.line.layout = *layout;
        return true;
    }

    // The value of the option `name` at `at`, given as "NAME VALUE" or "NAME=VALUE"; none
    // when `option` is not that option.
    std::optional<std::string_view> value_of(std::string_view option, std::string_view name) {
        if (option == name) {
            ++at;
            return at < arguments.size() ? std::string_view(arguments[at]) : "";
        }
        if (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=') {
            return option.substr(name.size() + 1);
        }
        return std::nullopt;
    }

    // --colors, repeated, and --nes-palette, once.
    std::optional<bool> take_colour_option(std::string_view option) {
        command_line& line = reading.line;
        if (const std::optional<std::string_view> colours = value_of(option, colours_option)) {
            if (colours->empty()) {
                return refuse(command_refusal::missing_value, colours_option);
            }
            line.colours.push_back(*colours);
            return true;
        }
        if (const std::optional<std::string_view> path = value_of(option, nes_palette_option)) {
            if (line.nes_palette) {
                return refuse(command_refusal::given_twice, nes_palette_option);
            }
            if (path->empty()) {
                return refuse(command_refusal::missing_value, nes_palette_option);
            }
            line.nes_palette = *path;
            return true;
        }
        return std::nullopt;
    }

    // --table 0 or --table 1, once.
    bool take_table(std::string_view value) {
        command_line& line = reading.line;
        if (line.table) {
            return refuse(command_refusal::given_twice, table_option);
        }
        if (value.empty()) {
            return refuse(command_refusal::missing_value, table_option);
        }
        if (value != "0" && value != "1") {
            return refuse(command_refusal::unknown_table, value);
        }
        line.table = value == "1" ? 1U : 0U;
        return true;
    }

    // A flag that may be given once.
    bool take_once(bool& flag, std::string_view option) {
        if (flag) {
            return refuse(command_refusal::given_twice, option);
        }
        flag = true;
        return true;
    }

    // The option at `at`; false at a refusal.
    bool take_option(std::string_view option) {
        command_line& line = reading.line;
        if (accepted.colours) {
            if (const std::optional<bool> taken = take_colour_option(option)) {
                return *taken;
            }
        }
        if (accepted.table) {
            if (const std::optional<std::string_view> value = value_of(option, table_option)) {
                return take_table(*value);
            }
        }
        if (accepted.layout) {
            if (const std::optional<std::string_view> name = value_of(option, layout_option)) {
                return take_layout(*name);
            }
        }
        if (option == any_layout_option && accepted.any_layout) {
            return take_once(line.any_layout, option);
        }
        if (option == png_option && accepted.png) {
            return take_once(line.png, option);
        }
        // --fix as tilecheck has always taken it, once or more.
        if (option == fix_option && accepted.fix) {
            line.fix = true;
            return true;
        }
        if (option == help_option) {
            if (arguments.size() != 1) {
                return refuse(command_refusal::help_not_alone, option);
            }
            line.help = true;
            return true;
        }
        return refuse(command_refusal::unknown_option, option);
    }

    void read() {
        for (; at < arguments.size(); ++at) {
            const std::string_view argument = arguments[at];
            if (!argument.starts_with(option_start)) {
                reading.line.arguments.push_back(argument);
            } else if (!take_option(argument)) {
                return;
            }
        }
    }
};

}  // namespace

command_reading read_command_line(int argc, char** argv, option_set accepted) {
    const auto after_name =
        argc > 1 ? std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                 : std::span<char* const>{};
    reader r{.arguments = after_name, .accepted = accepted};
    r.read();
    return r.reading;
}

std::string refusal_line(const command_reading& reading) {
    const std::string argument(reading.argument);
    switch (reading.refusal) {
        case command_refusal::unknown_option:
            return "Unknown option: " + argument + "\n";
        case command_refusal::unknown_layout:
            return "Unknown layout: " + argument + "\n";
        case command_refusal::missing_layout:
            return "--layout needs a layout's name\n";
        case command_refusal::missing_value:
            if (argument == table_option) {
                return "--table needs a pattern table, 0 or 1\n";
            }
            return argument +
                   (argument == colours_option ? " needs its colours\n" : " needs a file's name\n");
        case command_refusal::unknown_table:
            return "Unknown pattern table: " + argument + " (--table takes 0 or 1)\n";
        case command_refusal::given_twice:
            return argument + " is given twice\n";
        case command_refusal::help_not_alone:
            return "--help goes alone, with no other argument\n";
        case command_refusal::none:
            break;
    }
    return {};
}

std::string options_text(option_set accepted) {
    std::string text;
    if (accepted.layout) {
        text +=
            "--layout NAME = where the tiles stand in the picture: rows (the default,\n"
            "                16 rows of 32 tiles), tables (the two pattern tables side\n"
            "                by side) or 8x16 (8 x 16 sprites upright in each table).\n";
    }
    if (accepted.table) {
        text +=
            "--table 1     = a dump of one pattern table (4096 bytes) holds the one\n"
            "                at PPU $1000 (without it, the one at PPU $0000).\n";
    }
    if (accepted.any_layout) {
        text +=
            "--any-layout  = pack a picture that looks drawn in another layout all\n"
            "                the same.\n";
    }
    if (accepted.colours) {
        text +=
            "--colors COLOURS = the colours of values 0 to 3: four NES colour\n"
            "                numbers (0F,16,27,30), four RGB colours\n"
            "                (#000000,#B53120,#EA9E22,#FFFFFF) or a palette dump\n"
            "                (@FILE, @FILE:K for sub-palette K); N=COLOURS or\n"
            "                N-M=COLOURS for pictures N to M; repeated as needed.\n"
            "--nes-palette FILE = the 64 RGB colours of the NES colour numbers, a\n"
            "                .pal file of 192 or 1536 bytes (else the built-in ones).\n";
    }
    if (accepted.png) {
        text +=
            "--png         = the pictures as PNG files, 1.PNG, 2.PNG and so on, in\n"
            "                place of PCX ones.\n";
    }
    if (accepted.fix) {
        text +=
            "--fix         = mend the pictures whose colours tell their tile values,\n"
            "                keeping each as it was saved as N.ORIG.PCX";
        text += accepted.png ? "\n                (N.ORIG.PNG with --png).\n" : ".\n";
    }
    return text + "--help        = these options.\n";
}

std::string help_text(option_set accepted) {
    return "Options:\n" + options_text(accepted);
}

std::string other_layout_text(const std::string& name, tile_layout layout) {
    const std::string layout_text(layout_name(layout));
    return name + " looks drawn in layout " + layout_text + ": pack it with --layout " +
           layout_text;
}

std::optional<int> answer_of(const command_reading& reading, const std::string& help) {
    if (reading.refusal != command_refusal::none) {
        print_text(refusal_line(reading) + help);
        return status_usage_or_open;
    }
    if (reading.line.help) {
        print_text(help);
        return status_success;
    }
    return std::nullopt;
}
