// What each system does its own way, for the file work in file_io.cpp: opening only
// regular files, telling what a name leads to, 64-bit file positions, the spelling of
// names for the system, and replacing a file durably. file_io_posix.cpp and
// file_io_windows.cpp each define all of it; the build takes the one of the system it
// builds for. A step that can fail gives the cause of its failure, as the system numbers
// it, in a std::error_code: empty for success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "file_io/file_io.hpp"

namespace file_io_system {

// The cause that errno tells of the call that has just failed (a Windows error mapped to
// the nearest errno value before); EIO when it tells none, since a call that failed
// without saying why failed in the input or output itself. Shared by both systems, in
// file_io.cpp, as are the two below.
[[nodiscard]] std::error_code errno_cause();
// The cause of this errno value.
[[nodiscard]] std::error_code cause_of(int errno_value);

// Why a file of this kind is refused where a regular file is wanted: EISDIR for a
// directory, ENXIO for anything else.
[[nodiscard]] std::error_code not_regular_error(path_kind kind);

enum class open_mode { reading, writing };

// Opens the regular file at `path` in binary mode as open_for_reading and
// open_for_writing promise, without waiting; `file` stays empty on failure.
[[nodiscard]] std::error_code open_regular(const std::string& path, open_mode mode,
                                           unique_file& file);

[[nodiscard]] path_kind kind_of(const std::string& path);

// The file's position; nothing when it cannot be told.
[[nodiscard]] std::optional<std::uint64_t> tell_position(std::FILE* file);

// Moves the file's position as fseek does; 0 when it moved, 1 when it could not.
[[nodiscard]] int seek_position(std::FILE* file, std::int64_t offset, int origin);

// A name as the command line and fopen take it, as a path for the system's own calls.
[[nodiscard]] std::filesystem::path native_path(const std::string& name);

// Where the new contents of `path` must go: the file at the end of any symbolic links,
// so that the links stay links.
[[nodiscard]] std::filesystem::path resolve_target(const std::string& path);

// How replace_durably ended: `error` is the cause of its failure, empty for none, and
// `in_place` tells that the failure came after the rename (the folder's flush), the
// target holding the contents already.
struct replace_end {
    std::error_code error;
    bool in_place = false;
};

// replace_file's work on the resolved target: the target holds the contents when it
// ends without an error. The target takes its attributes from the file `attributes_of`
// when that is not empty.
[[nodiscard]] replace_end replace_durably(const std::filesystem::path& target,
                                          std::span<const std::uint8_t> contents,
                                          const std::filesystem::path& attributes_of);

// The longest name a folder takes, where its file system does not tell: that of the
// usual ones (NAME_MAX, or 255 UTF-16 units on Windows).
inline constexpr std::size_t usual_name_room = 255;

// The first code units of `name` that fit in `room`, never ending in the middle of a
// character (UTF-8 on POSIX systems, UTF-16 on Windows): the part of a file's name that
// the name of its temporary file keeps. Shared by both systems, in file_io.cpp.
[[nodiscard]] std::string name_within(const std::string& name, std::size_t room);
[[nodiscard]] std::wstring name_within(const std::wstring& name, std::size_t room);

}  // namespace file_io_system
