// TILECHECK: tells, before tileput packs them, what a paint program did to the pictures
// "1.PCX" to "N.PCX" of the current directory, and with --fix mends those whose colours
// tell their tile values.

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "page_map/rom_map.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/run_steps.hpp"
#include "tilecheck/mend.hpp"
#include "tilecheck/other_names.hpp"
#include "tilecheck/picture_read.hpp"
#include "tilecheck/report.hpp"
#include "tilecheck/sheet_check.hpp"
#include "tileput/picture_count.hpp"

namespace {

constexpr int status_success = 0;
constexpr int status_usage_or_open = 1;
constexpr int status_no_memory = 2;
constexpr int status_file_error = 3;
constexpr int status_bad_header = 4;
constexpr int status_no_fit = 5;
constexpr int status_look = 6;
constexpr int status_refused = 10;

constexpr std::string_view fix_option = "--fix";

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> file_buffer;
std::vector<std::uint8_t> raw_picture;
header_values header;

void clean_up() {
    file_buffer = {};
    raw_picture = {};
    in.reset();
}

struct command_line {
    std::string rom_name;
    std::optional<std::string> count;
    bool fix = false;
};

// An argument that starts with "-" and is not a number: "-5" is a count, as tileput reads
// it, "-fix" a mistyped option.
bool is_option(std::string_view argument) {
    return argument.starts_with('-') &&
           (argument.size() == 1 || std::isdigit(static_cast<unsigned char>(argument[1])) == 0);
}

// The ROM image's name, then the count; --fix anywhere. Nothing when the arguments ask for
// the usage text: no name, or an option other than --fix.
[[nodiscard]] std::optional<command_line> read_command_line(int argc, char** argv) {
    command_line line;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == fix_option) {
            line.fix = true;
        } else if (is_option(argument)) {
            return std::nullopt;
        } else if (!named) {
            line.rom_name = argument;
            named = true;
        } else if (!line.count) {
            line.count = argument;
        }
    }
    if (!named) {
        return std::nullopt;
    }
    return line;
}

void print_usage() {
    std::printf("Usage: TILECHECK <filename> [<number>] [--fix]\n\n");
    std::printf("number = amount of PCX files to check, 1.PCX, 2.PCX etc.;\n");
    std::printf("         without it, the picture of every page.\n");
    std::printf("--fix  = mend the pictures whose colours tell their tile values,\n");
    std::printf("         keeping each as it was saved as N.ORIG.PCX.\n");
}

[[nodiscard]] int validate(std::uint64_t size, std::uint32_t count) {
    switch (validate_step(file_buffer, size, count, header)) {
        case validation::passed:
            return status_success;
        case validation::bad_header:
            return status_bad_header;
        case validation::no_fit:
            break;
    }
    return status_no_fit;
}

std::span<const std::uint8_t> page_of(std::uint32_t n) {
    return std::span<const std::uint8_t>(file_buffer)
        .subspan(header_size + std::size_t{n - 1} * page_size, page_size);
}

// What --fix mended, for its line.
std::string mended_text(const picture_report& report) {
    std::string text;
    const auto add = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
    if (report.file->refusal != nullptr) {
        add(std::string("tileput refused it (") + report.file->refusal + ")");
    }
    if (!report.found->renumbered.empty()) {
        add("renumbered colours");
    }
    if (report.found->off_values.pixels != 0) {
        add("values 4 to 255");
    }
    if (report.file->stored_differs_in_sheet) {
        add("stored without run-length codes");
    }
    return text;
}

struct run_counts {
    std::array<std::uint32_t, 4> verdicts{};
    std::uint32_t mended = 0;
    bool file_error = false;
};

// Checks picture n, mends it when asked and it can be mended, and reports it as it is then.
void check_picture(std::uint32_t n, const std::vector<std::string>& names, bool fix,
                   run_counts& counts) {
    const std::string name = std::to_string(n) + ".PCX";
    picture_file file = read_picture_file(name, raw_picture);
    sheet_findings found = check_sheet(file.seen(), page_of(n));
    picture_report report{.name = name,
                          .page = n,
                          .file = &file,
                          .found = &found,
                          .other_names = other_names_of(names, name)};
    if (fix && fix_applies(report)) {
        const mend_result mended = mend_picture(name, mended_values(file.seen()));
        if (mended.failed != 0) {
            std::printf("%s: --fix could not write %s: %s; %s is as it was\n", name.c_str(),
                        mended.not_written.c_str(), mended.reason.c_str(), name.c_str());
            counts.file_error = true;
            report.fix_failed = true;
        } else {
            std::printf("%s: mended by --fix: %s; the picture as saved is kept as %s\n",
                        name.c_str(), mended_text(report).c_str(), mended.kept.c_str());
            ++counts.mended;
            file = read_picture_file(name, raw_picture);
            found = check_sheet(file.seen(), page_of(n));
        }
    }
    print_report(report);
    ++counts.verdicts.at(static_cast<std::size_t>(verdict_of(report)));
}

[[nodiscard]] int check_pictures(std::uint32_t count, bool fix) {
    const std::vector<std::string> names = picture_like_names();
    run_counts counts;
    for (std::uint32_t n = 1; n <= count; ++n) {
        check_picture(n, names, fix, counts);
    }
    const auto& verdicts = counts.verdicts;
    std::printf("%" PRIu32 " picture(s): %" PRIu32 " unchanged, %" PRIu32 " edited, %" PRIu32
                " to look at, %" PRIu32 " refused by tileput",
                count, verdicts[0], verdicts[1], verdicts[2], verdicts[3]);
    if (fix) {
        std::printf(", %" PRIu32 " mended by --fix", counts.mended);
    }
    std::printf("\n");
    if (counts.file_error) {
        return status_file_error;
    }
    if (verdicts[static_cast<std::size_t>(verdict::refused)] != 0) {
        return status_refused;
    }
    return verdicts[static_cast<std::size_t>(verdict::look)] != 0 ? status_look : status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf("TILECHECK v1.0 - what a paint program did to the pictures\n");
    const std::optional<command_line> line = read_command_line(argc, argv);
    if (!line) {
        print_usage();
        return status_usage_or_open;
    }
    in = open_for_reading(line->rom_name);
    if (!in) {
        std::printf("Sorry, cannot open file : %s", line->rom_name.c_str());
        return status_usage_or_open;
    }
    const std::uint64_t size = filesize(in.get());
    std::printf("Allocating %" PRIu64 " bytes of memory...", size);
    if (!allocate_step(file_buffer, size)) {
        return status_no_memory;
    }
    std::printf("Allocating memory for pcx buffer...");
    if (!allocate_step(raw_picture, raw_picture_size)) {
        return status_no_fit;
    }
    if (dump_step(in.get(), file_buffer, line->rom_name) != 0) {
        return status_file_error;
    }
    const std::uint32_t count = line->count
                                    ? static_cast<std::uint32_t>(read_picture_count(*line->count))
                                    : page_count(size);
    if (const int status = validate(size, count); status != status_success) {
        return status;
    }
    in.reset();

    std::printf("CODE: %" PRIu32 " bytes, CHR: %" PRIu32 " bytes PCX: %" PRIu32 " file(s)\n",
                header.prgsize, header.chrsize, count);
    for (const std::string& map_line : rom_map_lines(file_buffer, header)) {
        std::printf("%s", map_line.c_str());
    }
    return check_pictures(count, line->fix);
}

// The report is the program's whole result: one that did not reach its reader is a
// failed run, whatever the pictures were.
[[nodiscard]] int run_and_report(int argc, char** argv) {
    const int status = run(argc, argv);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "Couldn't write the report: %s\n", std::strerror(errno));
        return status_file_error;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return run_guarded(run_and_report, clean_up, argc, argv, status_no_memory);
}
