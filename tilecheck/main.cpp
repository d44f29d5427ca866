// TILECHECK: tells, before tileput packs them, what a paint program did to the pictures
// "1.PCX" to "N.PCX" ("1.PNG" to "N.PNG" with --png) of the current directory, and with
// --fix mends those whose colours tell their tile values.

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_io/file_io.hpp"
#include "nes_colours/nes_colours.hpp"
#include "page_map/rom_map.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/command_line.hpp"
#include "run_steps/picture_count.hpp"
#include "run_steps/run_steps.hpp"
#include "tilecheck/mend.hpp"
#include "tilecheck/other_names.hpp"
#include "tilecheck/outcome.hpp"
#include "tilecheck/picture_read.hpp"
#include "tilecheck/sheet_check.hpp"
#include "tilecheck/tile_colours.hpp"
#include "tilecheck/words.hpp"

namespace {

// Its own status beside the start's and the refused picture's (run_steps).
constexpr int status_look = 6;

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> file_buffer;
std::vector<std::uint8_t> raw_picture;
header_values header;
const start_state start{in, file_buffer, raw_picture, header};

// Takes no arguments, so what it has to reach lives at namespace scope instead of in run.
void clean_up() {
    file_buffer = {};
    raw_picture = {};
    in.reset();
}

constexpr option_set options{.fix = true, .colours = true, .png = true};

// An argument that starts with "-" and is not a number: "-5" is a count, as tileput reads
// it, "-fix" a mistyped option, which gets the usage text.
bool is_option(std::string_view argument) {
    // A lone "-" counts as an option, and testing the size first keeps argument[1] in range. The
    // cast is needed because isdigit is undefined for negative char values, which bytes above 127
    // can be.
    return argument.starts_with('-') &&
           (argument.size() == 1 || std::isdigit(static_cast<unsigned char>(argument[1])) == 0);
}

std::string usage_text() {
    return "Usage: TILECHECK <filename> [<number>] [--layout NAME] [--fix]\n"
           "                 [--colors COLOURS] [--nes-palette FILE] [--png]\n\n"
           "number        = amount of PCX files to check, 1.PCX, 2.PCX etc.;\n"
           "                without it, the picture of every page.\n" +
           options_text(options);
}

// The count given, read as tileput reads it; none: the picture of every page.
std::optional<std::uint32_t> count_of(const command_line& line) {
    if (line.arguments.size() < 2) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(read_picture_count(line.arguments[1]));
}

struct run_counts {
    verdict_counts verdicts{};
    std::uint32_t mended = 0;
    bool file_error = false;
};

// How far a reading is from showing the picture in its tile colours: values 0 to 3 shown
// in other colours first, then the tile-sheet pixels of none of them.
std::pair<bool, std::uint32_t> misfit(const sheet_findings& found) {
    const bool other_colours =
        found.reading == palette_reading::preview || found.reading == palette_reading::ambiguous;
    return {!found.colours_known || other_colours, found.unmapped.pixels};
}

// A picture that --colors gave colours for but that shows today's four, as one grabbed
// without the option: read by today's colours when they fit it better. Whether it is.
bool read_by_todays_colours(picture_file& file, sheet_findings& found,
                            std::span<const std::uint8_t> page, tile_layout layout) {
    // tileput --png reads a PNG picture by the chosen colours, whatever it shows.
    if (!file.tiles.chosen || file.png || file.tiles.too_close ||
        misfit(found) == std::pair(false, 0U)) {
        return false;
    }
    const tile_palette chosen = file.tiles;
    read_by_colours(file, standard_tile_palette());
    sheet_findings todays = check_sheet(file.seen(), page, layout);
    // Only where today's colours show its values 0 to 3: else it is neither's.
    if (!misfit(todays).first && misfit(todays) < misfit(found)) {
        found = std::move(todays);
        return true;
    }
    read_by_colours(file, chosen);
    return false;
}

// Checks picture n, mends it when asked and the outcome says --fix applies, and reports it
// as it is then.
void check_picture(std::uint32_t n, const std::vector<std::string>& names, const command_line& line,
                   const colour_plan& plan, run_counts& counts) {
    const bool fix = line.fix;
    const std::string name = picture_name(n, line.png);
    const std::optional<four_colours> chosen = picture_colours(plan, n);
    const tile_palette tiles = chosen ? chosen_tile_palette(*chosen) : standard_tile_palette();
    const std::span<const std::uint8_t> page = image_page(file_buffer, n);
    picture_file file = line.png ? read_png_picture_file(name, raw_picture, tiles, line.layout)
                                 : read_picture_file(name, raw_picture, tiles);
    sheet_findings found = check_sheet(file.seen(), page, line.layout);
    const bool todays = read_by_todays_colours(file, found, page, line.layout);
    picture_report report{.name = name,
                          .page = n,
                          .file = &file,
                          .found = &found,
                          .other_names = other_names_of(names, name, picture_name(n, !line.png)),
                          .made_without_colours = todays};
    picture_outcome outcome = outcome_of(report);
    if (fix && outcome.fix_applies) {
        std::vector<std::uint8_t> mended = mended_file(
            mended_values(file.seen()), chosen.value_or(standard_value_colours), line.png);
        mend_outcome written;
        bool failed = true;
        if (mended.empty()) {
            // A picture that could not be built is never written: the one saved stays.
            written.not_written = name;
            written.reason = "the mended picture could not be built";
        } else {
            failed = mend_picture(name, file.bytes.head, mended, written) != 0;
        }
        if (failed) {
            print_text(fix_failed_line(name, written));
            counts.file_error = true;
        }
        if (!written.mended) {
            report.fix_failed = true;
        } else {
            if (!failed) {
                print_text(mended_line(report, written));
            }
            ++counts.mended;
            // What was written is what is there now: no need to read it back.
            const std::uint64_t size = mended.size();
            file_bytes bytes{.head = std::move(mended), .size = size};
            file = line.png
                       ? png_picture_of_bytes(std::move(bytes), raw_picture, tiles, line.layout)
                       : picture_of_bytes(std::move(bytes), raw_picture, tiles);
            found = check_sheet(file.seen(), page, line.layout);
            report.made_without_colours = false;
        }
        outcome = outcome_of(report);  // the picture as it is now
    }
    print_lines(report_lines(report, outcome));
    ++counts.verdicts.at(static_cast<std::size_t>(outcome.judgement));
}

[[nodiscard]] int check_pictures(std::uint32_t count, const command_line& line,
                                 const colour_plan& plan) {
    const bool fix = line.fix;
    const std::vector<std::string> names = picture_like_names();
    run_counts counts;
    for (std::uint32_t n = 1; n <= count; ++n) {
        check_picture(n, names, line, plan, counts);
    }
    const verdict_counts& verdicts = counts.verdicts;
    print_text(summary_line(count, verdicts, fix ? std::optional(counts.mended) : std::nullopt));
    if (counts.file_error) {
        return status_file_error;
    }
    if (verdicts.at(static_cast<std::size_t>(verdict::refused)) != 0) {
        return status_bad_picture;
    }
    return verdicts.at(static_cast<std::size_t>(verdict::look)) != 0 ? status_look : status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf("TILECHECK v1.0 - what a paint program did to the pictures\n");
    const command_reading reading = read_command_line(argc, argv, options);
    if (const std::optional<int> answer = answer_of(reading, usage_text())) {
        return *answer;
    }
    const command_line& line = reading.line;
    if (line.arguments.empty() || std::ranges::any_of(line.arguments, is_option)) {
        print_text(usage_text());
        return status_usage_or_open;
    }
    const plan_reading colours = read_colour_plan(line.colours, line.nes_palette);
    if (colours.refusal) {
        print_text(colours.refusal->words + "\n");
        return colours.refusal->status;
    }
    const std::optional<std::uint32_t> wanted = count_of(line);
    const start_plan plan{.checks_size = true, .count = wanted};
    if (const int status =
            start_status(start_run(std::string(line.arguments.front()), start, plan));
        status != status_success) {
        return status;
    }
    in.reset();
    if (const std::optional<colour_refusal> refusal =
            check_picture_numbers(colours.plan, page_count(file_buffer.size()))) {
        print_text(refusal->words + "\n");
        return refusal->status;
    }
    const std::uint32_t count = wanted.value_or(page_count(file_buffer.size()));

    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes %s: %" PRIu32 " file(s)\n",
                header.prgsize, header.chrsize, line.png ? "PNG" : "PCX", count);
    print_lines(rom_map_lines(file_buffer, header, line.png));
    return check_pictures(count, line, colours.plan);
}

}  // namespace

int main(int argc, char** argv) {
    // The report is the program's whole result: one that did not reach its reader is a
    // failed run, whatever it found, and says so.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::on_standard_error);
}
