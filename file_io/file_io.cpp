/*
 * Wraps C streams and whole-file replacement in calls that turn failure into a result, leaving
 * what differs between systems to file_io_system. A reader opens, takes filesize, passes it to
 * allocate_buffer and fills the buffer with read_block. A writer ends with close_file, because
 * buffered bytes may fail to reach the file only at the close.
 */
#include "file_io.hpp"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

using file_io_system::is_regular_file;
using file_io_system::native_path;
using file_io_system::seek_position;
using file_io_system::tell_position;

unique_file open_for_reading(const std::string& path) {
    unique_file file(std::fopen(path.c_str(), "rb"));
    // Checks the open stream, not the path, so the file tested is the one later read.
    if (file && !is_regular_file(file.get())) {
        file.reset();
    }
    return file;
}

unique_file open_for_writing(const std::string& path) {
    return unique_file(std::fopen(path.c_str(), "wb"));
}

int close_file(unique_file& file) {
    // Released first, so the deleter cannot close it again; a second call finds null and returns
    // 0.
    std::FILE* const raw = file.release();
    if (raw == nullptr) {
        return 0;
    }
    // Must be read before fclose, which ends the stream's life.
    const bool failed_before = std::ferror(raw) != 0;
    const bool failed_close = std::fclose(raw) != 0;
    return failed_before || failed_close ? 1 : 0;
}

std::uint64_t filesize(std::FILE* file) {
    const std::int64_t position = tell_position(file);
    if (seek_position(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const std::int64_t size = tell_position(file);
    // A position that cannot be set back makes the caller's next read come short, and
    // the caller reports that read.
    static_cast<void>(seek_position(file, position, SEEK_SET));
    // A failed tell gives -1, which the cast alone would turn into a huge size.
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::optional<std::vector<std::uint8_t>> allocate_buffer(std::uint64_t size) {
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // A size above the vector's max_size throws length_error instead, hence the second
        // handler.
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

int read_block(std::FILE* file, std::span<std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : 1;
}

int write_block(std::FILE* file, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : 1;
}

int replace_file(const std::string& path, std::span<const std::uint8_t> contents) {
    // Links are resolved first, since a rename onto a link would replace the link itself.
    return file_io_system::replace_durably(file_io_system::resolve_target(path), contents);
}

bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(native_path(first), native_path(second), error) && !error;
}
