// The steps of a run that the programs take in the same words: the start that every
// program takes (open, allocate, dump, validate), and the guard around the whole run. A
// new program starts with start_run and gives start_status for its start_end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_io/file_io.hpp"
#include "rom_image/rom_image.hpp"

// How the start ended: started, or the step that failed, its reason printed.
enum class start_end {
    started,            // the image whole in memory, "Validating...Ok\n" printed
    cannot_open,        // "Sorry, cannot open file : NAME"
    too_large,          // past the plan's largest_size; nothing printed, the program words it
    no_memory,          // for the image, or for the start_plan's pcx_file
    no_picture_memory,  // for the picture
    read_short,         // "Couldn't read file: NAME"
    bad_header,         // the header's checks, or the size it announces
    no_fit,             // "Only N PCX file(s) will fit in this ROM."
};

// The exit statuses of the start, alike in every program (README "Exit statuses": one
// table, the same number the same meaning in every program); each program adds its own
// above them.
inline constexpr int status_success = 0;
inline constexpr int status_usage_or_open = 1;  // the usage text, or no ROM image to open
inline constexpr int status_no_memory = 2;      // for the image or a file buffer
// A failure of the file work itself: the ROM image read short, a file not written.
inline constexpr int status_file_error = 3;
inline constexpr int status_bad_header = 4;
// No memory for the picture, or more pictures asked for than the pages that fit.
inline constexpr int status_no_fit = 5;
// A picture that tileput refuses: tileput's, and tilecheck's of a picture tileput would refuse.
inline constexpr int status_bad_picture = 10;
// A file past the plan's largest_size: tilepatch's images past its limit.
inline constexpr int status_too_large = 13;

// The exit status of each way the start ends.
[[nodiscard]] int start_status(start_end end);

// The program's own process-wide state, which the start fills.
struct start_state {
    unique_file& in;
    std::vector<std::uint8_t>& file_buffer;
    std::vector<std::uint8_t>& raw_picture;
    header_values& header;
};

// Where the programs' starts differ.
struct start_plan {
    // A buffer for a picture's file, allocated after the picture's ("Allocating memory for
    // temporary data..."): tilegrab's.
    std::vector<std::uint8_t>* pcx_file = nullptr;
    // Validating checks, after the header, that the image holds the data that its header
    // announces: tileput's and tilecheck's check.
    bool checks_size = false;
    // Then that this many pictures fit in the image's pages; none: every page, which fit.
    std::optional<std::uint32_t> count = std::nullopt;
    // The picture's buffer, and the validation: a program that reads no pictures, or a
    // file that is no ROM image (tilepatch's patch), goes without them.
    bool picture_buffer = true;
    bool validates = true;
    // A file larger is refused once it is open, before anything is allocated or read
    // (too_large): tilepatch's limit on images.
    std::optional<std::uint64_t> largest_size = std::nullopt;
};

// Runs check_header; when it refuses the image, completes the line with "Failed!\n" and
// the refusal's message and gives 1.
[[nodiscard]] int check_header_step(std::span<const std::uint8_t> file_buffer,
                                    header_values& header);

// Opens the ROM image into `in`, which stays open, allocates its buffer ("Allocating N
// bytes of memory...") and the picture's ("Allocating memory for pcx buffer..."), then the
// plan's pcx_file, reads the image whole ("Dumping file to memory...") and validates it
// ("Validating..."), each line completed with "Ok\n" or with "Failed!\n" and the reason;
// stops at the first failure.
[[nodiscard]] start_end start_run(const std::string& rom_name, const start_state& state,
                                  const start_plan& plan);

// The words for a file that cannot be opened, the ROM image or another the program reads,
// with no line end.
[[nodiscard]] std::string cannot_open_text(const std::string& name);

// Prints the words as they come, on standard output: a line with its line end, or the
// start of one that a step's outcome completes.
void print_text(const std::string& text);
void print_lines(const std::vector<std::string>& lines);

// What a program says when its report did not reach standard output, beside status 3:
// tilecheck and tilepatch "Couldn't write the report: REASON" on standard error; tilegrab
// and tileput, whose only stream is standard output, nothing.
enum class lost_report { unsaid, on_standard_error };

// Runs the program, releases what it holds on every path and gets all it printed out.
// Gives the run's status; or status_file_error, whatever the run gave, when standard
// output did not take the whole report, said as `words` tells. A reader that closes the
// pipe early fails the writes of the report and nothing else: no SIGPIPE ends the
// program, which does all its work. No exception leaves: one can come only from memory
// running out for a name.
[[nodiscard]] int run_guarded(int (*run)(int, char**), void (*clean_up)(), int argc, char** argv,
                              int out_of_memory_status, lost_report words);
