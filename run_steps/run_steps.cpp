#include "run_steps.hpp"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "pcx_picture/pcx_picture.hpp"

namespace {

// Completes the line of an allocation with "Ok\n", or "Failed!\n" when memory ran out;
// 1 then.
[[nodiscard]] int allocate_step(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
    auto allocated = allocate_buffer(size);
    if (!allocated) {
        std::printf("Failed!\n");
        return 1;
    }
    buffer = std::move(*allocated);
    std::printf("Ok\n");
    return 0;
}

// The image's buffer, the picture's, then the plan's pcx_file.
[[nodiscard]] start_end allocate_buffers(std::uint64_t size, const start_state& state,
                                         const start_plan& plan) {
    std::printf("Allocating %" PRIu64 " bytes of memory...", size);
    if (allocate_step(state.file_buffer, size) != 0) {
        return start_end::no_memory;
    }
    if (plan.picture_buffer) {
        std::printf("Allocating memory for pcx buffer...");
        if (allocate_step(state.raw_picture, raw_picture_size) != 0) {
            return start_end::no_picture_memory;
        }
    }
    if (plan.pcx_file != nullptr) {
        std::printf("Allocating memory for temporary data...");
        if (allocate_step(*plan.pcx_file, pcx_file_size) != 0) {
            return start_end::no_memory;
        }
    }
    return start_end::started;
}

// "Dumping file to memory...": the whole image in one block read; 1 when it came short.
[[nodiscard]] int dump_step(const unique_file& in, std::span<std::uint8_t> file_buffer,
                            const std::string& rom_name) {
    std::printf("Dumping file to memory...");
    if (read_block(in.get(), file_buffer) != 0) {
        std::printf("Failed!\nCouldn't read file: %s", rom_name.c_str());
        return 1;
    }
    std::printf("Ok\n");
    return 0;
}

// "Validating...": check_magic, check_prg, then the plan's checks, in that order.
[[nodiscard]] start_end validate_step(std::span<const std::uint8_t> file_buffer, std::uint64_t size,
                                      header_values& header, const start_plan& plan) {
    std::printf("Validating...");
    if (check_header_step(file_buffer, header) != 0) {
        return start_end::bad_header;
    }
    if (const rom_refusal refusal =
            plan.checks_size ? check_rom_size(size, header) : rom_refusal::none;
        refusal != rom_refusal::none) {
        std::printf("Failed!\n%s", refusal_message(refusal));
        return start_end::bad_header;
    }
    const std::uint32_t fit = page_count(size);
    if (plan.count && *plan.count > fit) {
        std::printf("Failed!\nOnly %" PRIu32 " PCX file(s) will fit in this ROM.", fit);
        return start_end::no_fit;
    }
    std::printf("Ok\n");
    return start_end::started;
}

// So that a write to a pipe whose reader has gone fails with EPIPE, as one to a full disk
// fails, rather than ending the program before its work is done. Windows has no such
// signal: its write fails by itself.
void ignore_closed_pipes() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// Where the report went whole, the run's status; else status_file_error.
[[nodiscard]] int reported_status(int status, lost_report words) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return status;
    }
    if (words == lost_report::on_standard_error) {
        std::fprintf(stderr, "Couldn't write the report: %s\n", std::strerror(errno));
    }
    return status_file_error;
}

}  // namespace

int check_header_step(std::span<const std::uint8_t> file_buffer, header_values& header) {
    if (const rom_refusal refusal = check_header(file_buffer, header);
        refusal != rom_refusal::none) {
        std::printf("Failed!\n%s", refusal_message(refusal));
        return 1;
    }
    return 0;
}

void print_text(const std::string& text) {
    std::printf("%s", text.c_str());
}

void print_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        print_text(line);
    }
}

int start_status(start_end end) {
    switch (end) {
        case start_end::started:
            return status_success;
        case start_end::cannot_open:
            return status_usage_or_open;
        case start_end::no_memory:
            return status_no_memory;
        case start_end::read_short:
            return status_file_error;
        case start_end::bad_header:
            return status_bad_header;
        case start_end::too_large:
            return status_too_large;
        case start_end::no_picture_memory:
        case start_end::no_fit:
            break;
    }
    return status_no_fit;
}

std::string cannot_open_text(const std::string& name) {
    return "Sorry, cannot open file : " + name;
}

start_end start_run(const std::string& rom_name, const start_state& state, const start_plan& plan) {
    state.in = open_for_reading(rom_name);
    if (!state.in) {
        print_text(cannot_open_text(rom_name));
        return start_end::cannot_open;
    }
    const std::uint64_t size = filesize(state.in.get());
    if (plan.largest_size && size > *plan.largest_size) {
        return start_end::too_large;
    }
    if (const start_end end = allocate_buffers(size, state, plan); end != start_end::started) {
        return end;
    }
    if (dump_step(state.in, state.file_buffer, rom_name) != 0) {
        return start_end::read_short;
    }
    return plan.validates ? validate_step(state.file_buffer, size, state.header, plan)
                          : start_end::started;
}

int run_guarded(int (*run)(int, char**), void (*clean_up)(), int argc, char** argv,
                int out_of_memory_status, lost_report words) {
    ignore_closed_pipes();
    int status = out_of_memory_status;
    try {
        status = run(argc, argv);
    } catch (const std::exception&) {
        std::printf("Failed!\n");
    }
    clean_up();
    return reported_status(status, words);
}
