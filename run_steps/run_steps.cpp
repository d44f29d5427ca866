/*
 * Puts the stages of a run into words on stdout, where a stage that fails prints Failed! and hands
 * its caller a result instead of ending the program. allocate_step supplies a buffer, dump_step
 * fills one from the file and the checks read those bytes, so they belong in that order.
 * run_guarded stands around a whole run and turns a standard exception into a status.
 */
#include "run_steps.hpp"

#include <cinttypes>
#include <exception>
#include <utility>

#include "file_io/file_io.hpp"

bool allocate_step(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
    auto allocated = allocate_buffer(size);
    if (!allocated) {
        std::printf("Failed!\n");
        return false;
    }
    buffer = std::move(*allocated);
    std::printf("Ok\n");
    return true;
}

int dump_step(std::FILE* in, std::span<std::uint8_t> file_buffer, const std::string& rom_name) {
    std::printf("Dumping file to memory...");
    if (read_block(in, file_buffer) != 0) {
        std::printf("Failed!\nCouldn't read file: %s", rom_name.c_str());
        return 1;
    }
    std::printf("Ok\n");
    return 0;
}

int check_header_step(std::span<const std::uint8_t> file_buffer, header_values& header) {
    if (check_magic(file_buffer) != 0) {
        std::printf("Failed!\n%s", not_nes_reason);
        return 1;
    }
    if (check_prg(file_buffer, header) != 0) {
        std::printf("Failed!\n%s", bad_prg_reason);
        return 1;
    }
    return 0;
}

validation validate_step(std::span<const std::uint8_t> file_buffer, std::uint64_t size,
                         std::uint32_t count, header_values& header) {
    std::printf("Validating...");
    if (check_header_step(file_buffer, header) != 0) {
        return validation::bad_header;
    }
    // Needs the sizes that check_prg put into header, so the header checks come first.
    if (check_rom_size(size, header) != 0) {
        std::printf("Failed!\n%s", bad_size_reason);
        return validation::bad_header;
    }
    const std::uint32_t fit = page_count(size);
    // The room comes from the file's size, not the header's counts: 16 + 16384 bytes hold 2 pages,
    // so a count of 3 is refused.
    if (count > fit) {
        std::printf("Failed!\nOnly %" PRIu32 " PCX file(s) will fit in this ROM.", fit);
        return validation::no_fit;
    }
    std::printf("Ok\n");
    return validation::passed;
}

int run_guarded(int (*run)(int, char**), void (*clean_up)(), int argc, char** argv,
                int out_of_memory_status) {
    // Set beforehand, so it stands when run throws before giving a status.
    int status = out_of_memory_status;
    try {
        status = run(argc, argv);
    } catch (const std::exception&) {
        std::printf("Failed!\n");
    }
    clean_up();
    std::fflush(stdout);
    return status;
}
