// TILEFIND: where the tiles of an emulator's dump of the PPU's pattern memory lie in a ROM
// image, in runs, as the pictures and tiles that tilegrab writes; for a game whose tiles sit
// in its program data and are copied into CHR RAM at run time.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io/file_io.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/command_line.hpp"
#include "run_steps/run_steps.hpp"
#include "tilefind/dump.hpp"
#include "tilefind/tile_search.hpp"
#include "tilefind/words.hpp"

namespace {

// Its own status beside the start's (run_steps): some tiles of the dump were not found.
constexpr int status_not_found = 15;

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> file_buffer;
std::vector<std::uint8_t> raw_picture;  // unused: tilefind reads no pictures
header_values header;
file_bytes dump_file;
const start_state start{in, file_buffer, raw_picture, header};

void clean_up() {
    file_buffer = {};
    dump_file = {};
    in.reset();
}

constexpr option_set options{.layout = false, .table = true};

// Reads the dump whole, as the image is read: 1 when it cannot be opened, the usage when
// its size is none of a dump's, 3 when it read short.
[[nodiscard]] int read_dump(const std::string& name, const command_line& line) {
    // A failure once the file is open leaves its size, which is then above 0: the read of
    // an empty file cannot fail.
    dump_file = {};
    const int failed = read_file(name, whole_ppu_size, 0, dump_file);
    if (failed != 0 && dump_file.size == 0) {
        print_text(cannot_open_text(name));
        return status_usage_or_open;
    }
    if (!is_dump_size(dump_file.size)) {
        print_text(dump_size_line(name, dump_file.size) + usage_text());
        return status_usage_or_open;
    }
    if (line.table && dump_file.size != one_table_size) {
        print_text(table_size_line(name, dump_file.size) + usage_text());
        return status_usage_or_open;
    }
    print_text(reading_dump_text);
    if (failed != 0) {
        print_text(read_failed_text(name));
        return status_file_error;
    }
    print_text(ok_line);
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    print_text(title_line);
    const command_reading reading = read_command_line(argc, argv, options);
    if (const std::optional<int> answer = answer_of(reading, usage_text())) {
        return *answer;
    }
    const command_line& line = reading.line;
    if (line.arguments.size() != 2) {
        print_text(usage_text());
        return status_usage_or_open;
    }
    const start_plan plan{.picture_buffer = false};
    if (const int status = start_status(start_run(std::string(line.arguments[0]), start, plan));
        status != status_success) {
        return status;
    }
    in.reset();
    if (const int status = read_dump(std::string(line.arguments[1]), line);
        status != status_success) {
        return status;
    }
    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes (as reported by NES file)\n",
                header.prgsize, header.chrsize);
    const dump_tiles dump = tiles_of(dump_file.head, line.table.value_or(0) == 1);
    const std::span<const std::uint8_t> data = std::span(file_buffer).subspan(header_size);
    const search_result result = find_tiles(dump, data);
    print_text(looking_line(dump, result, data.size()));
    print_lines(report_lines(dump, result, data.size()));
    return std::ranges::find(result.findings, tile_finding::nowhere) == result.findings.end()
               ? status_success
               : status_not_found;
}

}  // namespace

int main(int argc, char** argv) {
    // The report is the program's whole result: one that did not reach its reader is a
    // failed run, whatever it found, and says so.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::on_standard_error);
}
