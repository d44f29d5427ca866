// Runs the built programs as a user does: in a directory of their own, with their
// standard output and standard error caught apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/types.h>

struct program_result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
};

// Who a program runs as, in place of whoever runs the tests.
struct user_ids {
    uid_t user = 0;
    gid_t group = 0;
};

struct run_options {
    // Limits the program's address space, in bytes, so that an allocation fails for real.
    std::optional<std::uint64_t> address_space_limit;
    // Kills the program with SIGKILL once this much time has passed (status -1), so that a
    // program that waits for ever fails its test rather than holding it.
    std::optional<std::chrono::milliseconds> time_limit;
    // Runs the program as this user and group, with no other groups; only root may.
    std::optional<user_ids> user;
    // Variables set for the program ("NAME=value"), beside those of the tests.
    std::vector<std::string> environment;
    // Closes the program's standard output once this many lines of it are read, as
    // `| head -N` does (`out` holds those lines): its pipe holds a page at most, and the
    // lines are read a byte at a time, so that a report longer than a page and those
    // lines cannot slip into the pipe whole before the close.
    std::optional<std::size_t> lines_read;
    // Standard output to this file, opened for writing (/dev/full, say), not to a pipe.
    std::optional<std::filesystem::path> out_file;
};

// The ways a program's report on standard output gets lost: a reader that closes the
// pipe after the first line, as `| head -1` does, and a full device (`>/dev/full`), where
// the system has one; with the system's words for each.
struct lost_report_way {
    const char* name;
    run_options options;
    const char* reason;
};
std::vector<lost_report_way> lost_report_ways();

// The programs under test: the built ones, or those named by the environment variables
// TILEGRAB, TILEPUT, TILECHECK, TILEPATCH and TILEFIND; TILES_RUNNER, when set, is a command put in
// front of them (an emulator, say).
std::string tilegrab_program();
std::string tileput_program();
std::string tilecheck_program();
std::string tilepatch_program();
std::string tilefind_program();

// Whether the programs run under an emulator (TILES_RUNNER is set). Tests of what only
// POSIX has (address space limits, mounts, permission bits, symbolic links, SIGKILL)
// skip then, saying why.
bool under_emulator();

// Whether that emulator is wine (TILES_RUNNER names it), which runs the Windows programs
// by Windows' file rules; under qemu-user the build machine's POSIX rules still hold.
bool under_windows_runner();

// An ordinary user for a run without root's rights ("nobody"), or nothing when the tests
// cannot switch to one (they do not run as root, or there is no such user).
std::optional<user_ids> ordinary_user();

program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory, const run_options& options = {});

// As run_program, but the program is killed with SIGKILL once `delay` has passed, unless
// it has ended by itself before; a killed program's status is -1.
program_result run_program_killed_after(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& directory,
                                        std::chrono::microseconds delay);

// A fresh, empty directory that is removed with everything in it.
class scratch_directory {
  public:
    scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;
    ~scratch_directory();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
