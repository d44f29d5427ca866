#include "file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

using file_io_system::native_path;
using file_io_system::seek_position;
using file_io_system::tell_position;

namespace {

constexpr const char* ended_early_text = "The file ended early";

// What file_error_text adds when the new file is in place all the same.
constexpr const char* not_flushed_note =
    " (the new file is in place, but the folder could not be flushed to disk)";

// The last failure, as file_error_text tells it; nothing before any.
struct failure_note {
    std::error_code cause;  // the system's
    // Instead: a read found the end of the file before it had all its bytes.
    bool ended_early = false;
    // The failure was a folder's flush after the new file took its place.
    bool in_place = false;
};
thread_local failure_note last_failure;

// Notes the cause of the failure being reported, and gives the result that reports it.
int failure(std::error_code cause, bool in_place = false) {
    last_failure = {.cause = cause, .ended_early = false, .in_place = in_place};
    return 1;
}

int ended_early_failure() {
    last_failure = {.cause = {}, .ended_early = true, .in_place = false};
    return 1;
}

// Code units that continue a character begun before them: they cannot start a name part.
constexpr bool continues_character(char unit) {
    return (static_cast<unsigned char>(unit) & 0xC0U) == 0x80U;
}
constexpr bool continues_character(wchar_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;  // a low surrogate
}

template <typename Char>
std::basic_string<Char> cut_to(const std::basic_string<Char>& name, std::size_t room) {
    if (name.size() <= room) {
        return name;
    }
    std::size_t end = room;
    while (end > 0 && continues_character(name[end])) {
        --end;
    }
    return name.substr(0, end);
}

}  // namespace

std::error_code file_io_system::cause_of(int errno_value) {
    return {errno_value, std::generic_category()};
}

std::error_code file_io_system::errno_cause() {
    return cause_of(errno != 0 ? errno : EIO);
}

std::error_code file_io_system::not_regular_error(path_kind kind) {
    return cause_of(kind == path_kind::directory ? EISDIR : ENXIO);
}

path_kind kind_of(const std::string& path) {
    return file_io_system::kind_of(path);
}

unique_file open_for_reading(const std::string& path) {
    unique_file file;
    if (const std::error_code error =
            file_io_system::open_regular(path, file_io_system::open_mode::reading, file)) {
        static_cast<void>(failure(error));
    }
    return file;
}

unique_file open_for_writing(const std::string& path) {
    unique_file file;
    if (const std::error_code error =
            file_io_system::open_regular(path, file_io_system::open_mode::writing, file)) {
        static_cast<void>(failure(error));
    }
    return file;
}

int close_file(unique_file& file) {
    std::FILE* const raw = file.release();
    if (raw == nullptr) {
        return 0;
    }
    const bool failed_before = std::ferror(raw) != 0;
    errno = 0;
    if (std::fclose(raw) != 0) {
        return failure(file_io_system::errno_cause());
    }
    // The write that failed noted its cause; a stream that failed without going through
    // write_block failed in its output.
    if (failed_before) {
        const std::error_code cause = last_failure.cause;
        return failure(cause ? cause : file_io_system::cause_of(EIO));
    }
    return 0;
}

std::uint64_t filesize(std::FILE* file) {
    const std::optional<std::uint64_t> position = tell_position(file);
    if (seek_position(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const std::optional<std::uint64_t> size = tell_position(file);
    // A position that cannot be told or set back makes the caller's next read come short,
    // and the caller reports that read.
    if (position) {
        static_cast<void>(seek_position(file, static_cast<std::int64_t>(*position), SEEK_SET));
    }
    return size.value_or(0);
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
    errno = 0;
    if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        return 0;
    }
    return std::ferror(file) != 0 ? failure(file_io_system::errno_cause()) : ended_early_failure();
}

int write_block(std::FILE* file, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return 0;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
        return 0;
    }
    return failure(file_io_system::errno_cause());
}

int write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    unique_file out = open_for_writing(path);
    if (!out) {
        return 1;
    }
    const int written = write_block(out.get(), bytes);
    const int closed = close_file(out);
    return written != 0 || closed != 0 ? 1 : 0;
}

std::string file_io_system::name_within(const std::string& name, std::size_t room) {
    return cut_to(name, room);
}

std::wstring file_io_system::name_within(const std::wstring& name, std::size_t room) {
    return cut_to(name, room);
}

replace_result replace_file(const std::string& path, std::span<const std::uint8_t> contents) {
    return replace_file(path, contents, std::string());
}

replace_result replace_file(const std::string& path, std::span<const std::uint8_t> contents,
                            const std::string& attributes_of) {
    const fs::path model = attributes_of.empty() ? fs::path() : native_path(attributes_of);
    const file_io_system::replace_end end =
        file_io_system::replace_durably(file_io_system::resolve_target(path), contents, model);
    if (!end.error) {
        return replace_result::replaced;
    }
    static_cast<void>(failure(end.error, end.in_place));
    return end.in_place ? replace_result::not_flushed : replace_result::failed;
}

std::string file_error_text() {
    if (last_failure.ended_early) {
        return ended_early_text;
    }
    if (!last_failure.cause) {
        return {};
    }
    // The C library's words, as every failure has always been told.
    std::string text = std::strerror(last_failure.cause.value());
    return last_failure.in_place ? text + not_flushed_note : text;
}

bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(native_path(first), native_path(second), error) && !error;
}

int read_file(const std::string& path, std::uint64_t limit, std::size_t head, file_bytes& bytes) {
    const unique_file file = open_for_reading(path);
    if (!file) {
        return 1;
    }
    // One block read into the caller's buffer: no stream buffer that reads ahead.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    bytes.size = filesize(file.get());
    const std::uint64_t wanted =
        bytes.size <= limit ? bytes.size : std::min<std::uint64_t>(bytes.size, head);
    std::optional<std::vector<std::uint8_t>> buffer = allocate_buffer(wanted);
    if (!buffer) {
        return failure(file_io_system::cause_of(ENOMEM));
    }
    bytes.head = std::move(*buffer);
    return read_block(file.get(), bytes.head);
}

std::vector<std::string> directory_names(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(native_path(path), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path name = entry->path().filename();
        const auto& native = name.native();
        // Plain ASCII converts the same way everywhere; no conversion of another name can fail.
        if (std::ranges::all_of(native, [](auto c) { return c > 0 && c < 0x80; })) {
            names.emplace_back(native.begin(), native.end());
        }
    }
    return names;
}

bool name_taken(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(native_path(path), error).type() != fs::file_type::not_found;
}

bool written_after(const std::string& first, const std::string& second) {
    std::error_code error;
    const auto theirs = fs::last_write_time(native_path(first), error);
    if (error) {
        return false;
    }
    const auto ours = fs::last_write_time(native_path(second), error);
    return !error && theirs > ours;
}

int remove_file(const std::string& path) {
    std::error_code error;
    fs::remove(native_path(path), error);
    return error ? failure(file_io_system::cause_of(error.default_error_condition().value())) : 0;
}
