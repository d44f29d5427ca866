// TILEGRAB: writes every whole 8,192-byte page of a ROM image as a picture, "1.PCX",
// "2.PCX" and so on, in the current directory.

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
#include "run_steps/run_steps.hpp"

namespace {

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> file_buffer;
std::vector<std::uint8_t> raw_picture;
std::vector<std::uint8_t> pcx_file;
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
    pcx_file = {};
    in.reset();
}

constexpr option_set options{.colours = true, .png = true};

// The warning after a picture two of whose colours one saved colour could stand for. A PCX
// picture is checked by its values then; a PNG picture is read by its values while its
// palette keeps them, and a save in other colours by colour, where such a colour tells no
// value. A PNG reader tells colours closer, so fewer colours are too close for it.
void warn_of_close_colours(const four_colours& colours, const std::string& name, bool png) {
    const std::optional<close_values> close =
        closest_values(colours, png ? png_colour_tolerance : pcx_colour_tolerance);
    if (!close) {
        return;
    }
    std::printf("Warning: values %u and %u of %s show colours too close to tell apart: %s\n",
                unsigned{close->first}, unsigned{close->second}, name.c_str(),
                png ? "tileput --png and tilecheck --png read it by its values; a save in other "
                      "colours may be refused"
                    : "tilecheck checks it by its values, and --fix cannot mend it");
}

// Writes picture n as a PNG file or a PCX file, through the same buffer.
[[nodiscard]] int write_picture(const std::string& name, bool png, const value_colours& colours) {
    return png ? write_pngfile(name, raw_picture, pcx_file, colours)
               : write_pcxfile(name, raw_picture, pcx_file, colours);
}

[[nodiscard]] int write_pictures(std::uint32_t pages, const command_line& line,
                                 const colour_plan& plan) {
    for (std::uint32_t n = 1; n <= pages; ++n) {
        page_to_picture(file_buffer, n, raw_picture, line.layout);
        const std::string name = picture_name(n, line.png);
        std::printf("Writing %s...", name.c_str());
        const std::optional<four_colours> chosen = picture_colours(plan, n);
        const value_colours colours = chosen.value_or(standard_value_colours);
        if (write_picture(name, line.png, colours) != 0) {
            std::printf("Failed!\nCouldn't write file: %s: %s", name.c_str(),
                        file_error_text().c_str());
            return status_file_error;
        }
        std::printf("Ok\n");
        if (chosen) {
            warn_of_close_colours(*chosen, name, line.png);
        }
    }
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf("TILEGRAB v1.0 - NES tile pages to PCX pictures\n");
    const command_reading reading = read_command_line(argc, argv, options);
    if (const std::optional<int> answer = answer_of(reading, help_text(options))) {
        return *answer;
    }
    const command_line& line = reading.line;
    if (line.arguments.empty()) {
        std::printf("Usage: TILEGRAB <filename>");
        return status_usage_or_open;
    }
    const plan_reading colours = read_colour_plan(line.colours, line.nes_palette);
    if (colours.refusal) {
        return refuse(*colours.refusal);
    }
    const start_plan plan{.pcx_file = &pcx_file};
    if (const int status =
            start_status(start_run(std::string(line.arguments.front()), start, plan));
        status != status_success) {
        return status;
    }
    const std::uint32_t pages = page_count(file_buffer.size());
    if (const std::optional<colour_refusal> refusal = check_picture_numbers(colours.plan, pages)) {
        return refuse(*refusal);
    }

    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes (as reported by NES file)\n",
                header.prgsize, header.chrsize);
    std::printf("Dumping %" PRIu32 " CHR pages\n", pages);
    // Once only: every page rewrites the whole tile sheet and nothing writes outside it.
    std::fill_n(raw_picture.begin(), picture_pixels, std::uint8_t{0});
    return write_pictures(pages, line, colours.plan);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is its only stream: a lost report is told by the status alone.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::unsaid);
}
