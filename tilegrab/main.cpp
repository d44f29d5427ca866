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
#include "pcx_picture/pcx_picture.hpp"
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

void clean_up() {
    file_buffer = {};
    raw_picture = {};
    pcx_file = {};
    in.reset();
}

[[nodiscard]] int write_pictures(std::uint32_t pages, tile_layout layout) {
    for (std::uint32_t n = 1; n <= pages; ++n) {
        page_to_picture(file_buffer, n, raw_picture, layout);
        const std::string name = picture_name(n);
        std::printf("Writing %s...", name.c_str());
        if (write_pcxfile(name, raw_picture, pcx_file) != 0) {
            std::printf("Failed!\nCouldn't write file: %s: %s", name.c_str(),
                        file_error_text().c_str());
            return status_file_error;
        }
        std::printf("Ok\n");
    }
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf("TILEGRAB v1.0 - NES tile pages to PCX pictures\n");
    const command_reading reading = read_command_line(argc, argv, {});
    if (const std::optional<int> answer = answer_of(reading, help_text({}))) {
        return *answer;
    }
    const command_line& line = reading.line;
    if (line.arguments.empty()) {
        std::printf("Usage: TILEGRAB <filename>");
        return status_usage_or_open;
    }
    const start_plan plan{.pcx_file = &pcx_file};
    if (const int status =
            start_status(start_run(std::string(line.arguments.front()), start, plan));
        status != status_success) {
        return status;
    }
    const std::uint32_t pages = page_count(file_buffer.size());

    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes (as reported by NES file)\n",
                header.prgsize, header.chrsize);
    std::printf("Dumping %" PRIu32 " CHR pages\n", pages);
    // Once only: every page rewrites the whole tile sheet and nothing writes outside it.
    std::fill_n(raw_picture.begin(), picture_pixels, std::uint8_t{0});
    return write_pictures(pages, line.layout);
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output is its only stream: a lost report is told by the status alone.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::unsaid);
}
