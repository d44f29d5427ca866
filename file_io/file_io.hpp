// Whole-file and whole-block file work shared by both programs. Every function reports
// failure by its result (0 for success, 1 for failure) and never throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// An open file that is closed exactly once, when the handle is reset or goes away.
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// Opens a regular file for binary reading; empty when it cannot be opened or is a
// directory, device or pipe.
[[nodiscard]] unique_file open_for_reading(const std::string& path);

// Creates or empties a file for binary writing; empty when that fails.
[[nodiscard]] unique_file open_for_writing(const std::string& path);

// Closes the file, and tells whether everything written to it reached the file system.
[[nodiscard]] int close_file(unique_file& file);

// The size of an open file, 0 when its end cannot be found; its position is left where
// it was.
[[nodiscard]] std::uint64_t filesize(std::FILE* file);

// A zero-filled buffer of exactly `size` bytes, or nothing when memory runs out.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> allocate_buffer(std::uint64_t size);

// One block transfer of exactly `bytes.size()` bytes.
[[nodiscard]] int read_block(std::FILE* file, std::span<std::uint8_t> bytes);
[[nodiscard]] int write_block(std::FILE* file, std::span<const std::uint8_t> bytes);

// Replaces the file at `path` with `contents` so that it is at every moment either
// wholly old or wholly new: the contents go to a temporary file beside it, are flushed
// to disk, and the temporary file is renamed over it. A symbolic link stays and its
// target gets the new contents; the permission bits are kept. A file that cannot be
// opened for writing is refused. On failure the file is as it was and no temporary
// file is left.
[[nodiscard]] int replace_file(const std::string& path, std::span<const std::uint8_t> contents);

// Whether both names lead to the same existing file (through links or other paths).
[[nodiscard]] bool same_file(const std::string& first, const std::string& second);
