// TILEPUT: packs the pictures "1.PCX" to "N.PCX" of the current directory back into the
// first N pages of a ROM image, after saving the ROM image as "BACKUP.NES".

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "file_io/file_io.hpp"
#include "nes_colours/nes_colours.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "png_picture/png_picture.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/command_line.hpp"
#include "run_steps/picture_count.hpp"
#include "run_steps/run_steps.hpp"

namespace {

constexpr const char* backup_name = "BACKUP.NES";

// Its own status beside the start's and the refused picture's (run_steps): a picture that
// looks drawn in another layout than the one given.
constexpr int status_other_layout = 14;

constexpr option_set options{.any_layout = true, .colours = true, .png = true};

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> file_buffer;
std::vector<std::uint8_t> raw_picture;
header_values header;
const start_state start{in, file_buffer, raw_picture, header};

// The words of a refusal of the colours, on a line of their own.
[[nodiscard]] int refuse(const colour_refusal& refusal) {
    print_text(refusal.words + "\n");
    return refusal.status;
}

void clean_up() {
    file_buffer = {};
    raw_picture = {};
    in.reset();
}

void print_usage() {
    std::printf("Usage: TILEPUT <filename> <number>\n\n");
    std::printf("number = amount of PCX files you want to put back\n");
    std::printf("         into the NES ROM.\n\n");
    std::printf("         please note that the PCX files must be named\n");
    std::printf("         1.PCX, 2.PCX, 3.PCX etc.\n");
}

// Replaces `name` with the image in memory, with the attributes of `model` when there is
// one (replace_file); a failure, one after the file took its place included, ends with
// the system's reason.
[[nodiscard]] int write_durably(const std::string& name, const std::string& model) {
    if (replace_file(name, file_buffer, model) != replace_result::replaced) {
        std::printf("Failed!\nCouldn't write file: %s: %s", name.c_str(),
                    file_error_text().c_str());
        return status_file_error;
    }
    return status_success;
}

[[nodiscard]] int back_up(const std::string& rom_name) {
    std::printf("Backing up ROM to %s\n", backup_name);
    // Backing the image up onto itself would leave no copy of it once it is rewritten.
    if (same_file(rom_name, backup_name)) {
        std::printf("Failed!\nThe ROM is %s itself, copy it to another name first!", backup_name);
        return status_file_error;
    }
    // With the image's permission bits: a backup is as private as the image.
    return write_durably(backup_name, rom_name);
}

// Packs picture n, loaded, unless the guard finds it drawn in another layout than `line`'s
// and --any-layout was not given; then the page is left half packed, and the image is not
// written.
[[nodiscard]] int pack_picture(std::uint32_t n, const std::string& name, const command_line& line) {
    const layout_changes changes =
        picture_to_page_counting(raw_picture, n, file_buffer, line.layout);
    if (const std::optional<tile_layout> other = better_layout(changes, line.layout);
        other && !line.any_layout) {
        std::printf("Failed!\n%s; --any-layout packs it in layout %s all the same",
                    other_layout_text(name, *other).c_str(),
                    std::string(layout_name(line.layout)).c_str());
        return status_other_layout;
    }
    std::printf("Ok\n");
    return status_success;
}

// "PCX" or "PNG", as the progress lines name the pictures.
const char* format_name(const command_line& line) {
    return line.png ? "PNG" : "PCX";
}

// Loads picture n, N.PNG with --png, by the colours of its page; prints the line's end
// when it is refused.
[[nodiscard]] int load_picture(std::uint32_t n, const std::string& name, const command_line& line,
                               const colour_plan& plan) {
    if (!line.png) {
        const pcx_refusal refusal = load_pcxfile(name, raw_picture);
        if (refusal != pcx_refusal::none) {
            std::printf("%s", loading_failure(refusal, name).c_str());
            return status_bad_picture;
        }
        return status_success;
    }
    const value_colours colours = picture_colours(plan, n).value_or(standard_value_colours);
    const png_reading reading = load_pngfile(name, raw_picture, colours);
    if (reading.refusal != png_refusal::none) {
        const png_stray_pixel stray = reading.stray.value_or(png_stray_pixel{});
        const std::uint16_t tile = tile_at_pixel(line.layout, stray.x, stray.y);
        std::printf("Failed!\n%s%s", png_refusal_message(reading, tile).c_str(),
                    reading.refusal == png_refusal::not_found ? name.c_str() : "");
        return status_bad_picture;
    }
    return status_success;
}

// With --png, that N.PCX of the same page is left unread.
void note_both(std::uint32_t n, const std::string& name, const command_line& line) {
    const std::string pcx_name = picture_name(n);
    if (line.png && kind_of(pcx_name) == path_kind::regular &&
        kind_of(name) == path_kind::regular) {
        std::printf("Both %s and %s are here: %s is packed\n", name.c_str(), pcx_name.c_str(),
                    name.c_str());
    }
}

[[nodiscard]] int pack_pictures(std::int32_t count, const command_line& line,
                                const colour_plan& plan) {
    std::printf("Dumping %" PRId32 " %s file(s) to ROM\n", count, format_name(line));
    // Once only: a picture that leaves pixels unset keeps those of the picture before.
    std::fill_n(raw_picture.begin(), picture_pixels, std::uint8_t{0});
    for (std::uint32_t n = 1; n <= static_cast<std::uint32_t>(count); ++n) {
        const std::string name = picture_name(n, line.png);
        note_both(n, name, line);
        std::printf("Loading %s...", name.c_str());
        if (const int status = load_picture(n, name, line, plan); status != status_success) {
            return status;
        }
        if (const int status = pack_picture(n, name, line); status != status_success) {
            return status;
        }
    }
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf("TILEPUT v1.0 - PCX pictures back into NES tile pages\n");
    const command_reading reading = read_command_line(argc, argv, options);
    if (const std::optional<int> answer = answer_of(reading, help_text(options))) {
        return *answer;
    }
    const command_line& line = reading.line;
    if (line.arguments.size() < 2) {
        print_usage();
        return status_usage_or_open;
    }
    // Checked as tilegrab checks them, though packing values needs no colours.
    const plan_reading colours = read_colour_plan(line.colours, line.nes_palette);
    if (colours.refusal) {
        return refuse(*colours.refusal);
    }
    const std::string rom_name(line.arguments[0]);
    const std::int32_t count = read_picture_count(line.arguments[1]);
    const start_plan plan{.checks_size = true, .count = static_cast<std::uint32_t>(count)};
    if (const int status = start_status(start_run(rom_name, start, plan));
        status != status_success) {
        return status;
    }
    in.reset();
    if (const std::optional<colour_refusal> refusal =
            check_picture_numbers(colours.plan, page_count(file_buffer.size()))) {
        return refuse(*refusal);
    }

    if (const int status = back_up(rom_name); status != status_success) {
        return status;
    }
    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes %s: %" PRId32 " file(s)\n",
                header.prgsize, header.chrsize, format_name(line), count);
    if (const int status = pack_pictures(count, line, colours.plan); status != status_success) {
        return status;
    }

    std::printf("Now writing %s...", rom_name.c_str());
    if (const int status = write_durably(rom_name, {}); status != status_success) {
        return status;
    }
    std::printf("Done!");
    return status_success;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is its only stream: a lost report is told by the status alone.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::unsaid);
}
