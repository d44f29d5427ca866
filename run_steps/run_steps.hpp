// The steps of a run that both programs take in the same words: each prints its
// progress text, or completes the line that the caller began, and reports by its result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "rom_image/rom_image.hpp"

// Completes the line of an allocation with "Ok\n", or "Failed!\n" when memory ran out;
// false then.
[[nodiscard]] bool allocate_step(std::vector<std::uint8_t>& buffer, std::uint64_t size);

// "Dumping file to memory...": the whole image in one block read; 1 when it came short.
[[nodiscard]] int dump_step(std::FILE* in, std::span<std::uint8_t> file_buffer,
                            const std::string& rom_name);

// Runs check_magic, then check_prg; at the first that fails, completes the line with
// "Failed!\n" and its reason and gives 1.
[[nodiscard]] int check_header_step(std::span<const std::uint8_t> file_buffer,
                                    header_values& header);

enum class validation { passed, bad_header, no_fit };

// "Validating...": the header checks, the size that the header announces, and `count`
// pictures against the pages that fit; completes the line with "Ok\n", or with "Failed!\n"
// and the reason of the first that fails.
[[nodiscard]] validation validate_step(std::span<const std::uint8_t> file_buffer,
                                       std::uint64_t size, std::uint32_t count,
                                       header_values& header);

// Runs the program, releases what it holds on every path, and gets all it printed out.
// No exception leaves: one can come only from memory running out for a name.
[[nodiscard]] int run_guarded(int (*run)(int, char**), void (*clean_up)(), int argc, char** argv,
                              int out_of_memory_status);
