// Whole-file and whole-block file work shared by the programs. Every function that can
// fail reports failure by its result (0 for success, 1 for failure) and never throws;
// file_error_text tells the cause of the last failure. Nothing here waits on a pipe, a
// socket or a device: a name that leads to one is refused at once.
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

// What a name leads to, through any symbolic links: a dangling link is `missing`;
// `other` is a pipe, socket or device, or a name that cannot be looked at (no permission
// to search its directory, a loop of links). Looking never opens the file.
enum class path_kind { missing, regular, directory, other };
[[nodiscard]] path_kind kind_of(const std::string& path);

// Opens a regular file for binary reading; empty when it cannot be opened or is a
// directory, pipe, socket or device.
[[nodiscard]] unique_file open_for_reading(const std::string& path);

// Creates or empties a regular file for binary writing, a new one with the mode fopen
// gives (0666 less the umask); empty when that fails. An existing directory, pipe, socket
// or device is refused and left as it was, and so is a write-protected file, whoever runs
// the program, as replace_file refuses one.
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

// Writes `bytes` as the file at `path`, created or emptied, in one block, and closes it;
// 1 when it cannot be created, written whole or closed.
[[nodiscard]] int write_new_file(const std::string& path, std::span<const std::uint8_t> bytes);

// How a replacement ended: `failed` leaves the file as it was; `not_flushed` means the
// new contents are in place, but the folder could not be flushed to disk after the
// rename, so a crash may still bring the old file back.
enum class replace_result { replaced = 0, failed, not_flushed };

// Replaces the file at `path` with `contents` so that it is at every moment either
// wholly old or wholly new: the contents go to a temporary file beside it, are flushed
// to disk, the temporary file is renamed over it and the folder is flushed. A symbolic
// link stays and its target gets the new contents; the permission bits are kept, and the
// owner and group where the process may give a file away (as root). Refused, with the
// file as it was: a file that is not a regular one, and a write-protected one, whoever
// runs the program (on POSIX systems a file whose owner may not write it, root's run
// included; on Windows the read-only attribute). Any name the system takes works: the
// temporary file's name is cut to fit. On failure no temporary file is left.
[[nodiscard]] replace_result replace_file(const std::string& path,
                                          std::span<const std::uint8_t> contents);

// As replace_file, but the file, new or replaced, takes the permission bits (rwx for
// owner, group and others) of the existing file `attributes_of` with its owner's write
// bit set (a copy of a write-protected file must not block the next copy), and its
// owner and group where the process may give a file away; when `attributes_of` cannot
// be looked at (or is empty), the file gets those of replace_file after all. On Windows
// it is replace_file itself.
[[nodiscard]] replace_result replace_file(const std::string& path,
                                          std::span<const std::uint8_t> contents,
                                          const std::string& attributes_of);

// The cause of the last failure of open_for_reading, open_for_writing, read_block,
// write_block, close_file or replace_file, as the system words it (strerror): say
// "Permission denied", "No space left on device", "No such file or directory". A
// write-protected file refused gives EACCES's words ("Permission denied"), a directory
// EISDIR's ("Is a directory"), a pipe, socket or device ENXIO's ("No such device or
// address", what the system itself says when such a file cannot be opened without
// waiting), and a read that found the file ending first "The file ended early". After
// replace_file gave `not_flushed`, the system's words are followed by " (the new file is
// in place, but the folder could not be flushed to disk)", so that every program's
// message says so. Empty before any failure.
[[nodiscard]] std::string file_error_text();

// What read_file read of a file: all of it, or its first bytes.
struct file_bytes {
    std::vector<std::uint8_t> head;
    std::uint64_t size = 0;  // the whole file's

    [[nodiscard]] bool whole() const { return head.size() == size; }
};

// Reads the regular file at `path`, opening it once: whole when it holds at most `limit`
// bytes, else only its first `head` bytes. 0 when that was read.
[[nodiscard]] int read_file(const std::string& path, std::uint64_t limit, std::size_t head,
                            file_bytes& bytes);

// The names in the directory at `path`, as the system spells them, in no order; empty
// when it cannot be listed. Names that do not convert to the narrow form are left out.
[[nodiscard]] std::vector<std::string> directory_names(const std::string& path);

// Whether anything has the name, a dangling symbolic link included.
[[nodiscard]] bool name_taken(const std::string& path);

// Whether the file at `first` was last written after the one at `second`; false when
// either cannot be looked at.
[[nodiscard]] bool written_after(const std::string& first, const std::string& second);

// Removes the file; 0 when it is gone.
[[nodiscard]] int remove_file(const std::string& path);

// Whether both names lead to the same existing file (through links or other paths).
[[nodiscard]] bool same_file(const std::string& first, const std::string& second);
