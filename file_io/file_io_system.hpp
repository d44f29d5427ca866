// What each system does its own way, for the file work in file_io.cpp: telling a
// regular file, 64-bit file positions, the spelling of names for the system, and
// replacing a file durably. file_io_posix.cpp and file_io_windows.cpp each define all of
// it; the build takes the one of the system it builds for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace file_io_system {

// Whether the open file is a regular file, not a directory, device or pipe.
[[nodiscard]] bool is_regular_file(std::FILE* file);

// The file's position, -1 when it cannot be told.
[[nodiscard]] std::int64_t tell_position(std::FILE* file);

// Moves the file's position as fseek does; 0 when it moved.
[[nodiscard]] int seek_position(std::FILE* file, std::int64_t offset, int origin);

// A name as the command line and fopen take it, as a path for the system's own calls.
[[nodiscard]] std::filesystem::path native_path(const std::string& name);

// Where the new contents of `path` must go: the file at the end of any symbolic links,
// so that the links stay links.
[[nodiscard]] std::filesystem::path resolve_target(const std::string& path);

// replace_file's work on the resolved target; 0 when the target holds the contents.
[[nodiscard]] int replace_durably(const std::filesystem::path& target,
                                  std::span<const std::uint8_t> contents);

}  // namespace file_io_system
