// The system's own part of the file work on Windows.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

using file_io_system::cause_of;

namespace {

// A Windows handle that is closed exactly once.
class handle_owner {
  public:
    explicit handle_owner(HANDLE handle) : handle_(handle) {}
    handle_owner(handle_owner&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    handle_owner& operator=(handle_owner&&) = delete;
    // Whoever needs to know whether the close succeeded closes with close_now first.
    ~handle_owner() { static_cast<void>(close_now()); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Closes now and tells whether the close succeeded.
    [[nodiscard]] int close_now() {
        const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0 ? 0 : 1;
    }

  private:
    HANDLE handle_;
};

constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Names tried for the temporary file before giving up; each clash means another run's
// temporary file of the same moment.
constexpr unsigned temporary_name_attempts = 100;
// The digits of the largest tick count, the last part of a temporary file's name.
constexpr std::size_t tick_digits = 20;
// What move_over adds to the temporary file's name for the old file.
constexpr std::wstring_view old_file_suffix = L".old";
// WriteFile takes a 32-bit count.
constexpr std::size_t largest_write = std::size_t{1} << 30;

// The errno value nearest to a Windows error, so that file_error_text words both systems'
// failures alike.
[[nodiscard]] std::error_code errno_of(DWORD error) {
    constexpr std::array<std::pair<DWORD, int>, 19> nearest{{
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_NAME, ENOENT},
        {ERROR_BAD_PATHNAME, ENOENT},
        {ERROR_INVALID_DRIVE, ENOENT},
        {ERROR_DIRECTORY, ENOTDIR},
        {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_LOCK_VIOLATION, EACCES},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT, EACCES},
        {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, EACCES},
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_WRITE_PROTECT, EROFS},
        {ERROR_FILE_EXISTS, EEXIST},
        {ERROR_ALREADY_EXISTS, EEXIST},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
        {ERROR_NOT_SAME_DEVICE, EXDEV},
        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    }};
    const auto* found = std::find_if(nearest.begin(), nearest.end(),
                                     [&](const auto& pair) { return pair.first == error; });
    return cause_of(found != nearest.end() ? found->second : EIO);
}

[[nodiscard]] std::error_code last_errno() {
    return errno_of(GetLastError());
}

[[nodiscard]] bool not_found(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What keeps a file that exists from being written over: a directory in its place, or
// the read-only attribute, the write protection that Windows has, for every user (wine
// run by root would write through it); empty when nothing does, or there is no file yet.
[[nodiscard]] std::error_code write_protection(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return not_found(error) ? std::error_code() : errno_of(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return file_io_system::not_regular_error(path_kind::directory);
    }
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? cause_of(EACCES) : std::error_code();
}

// A file that exists must be one that accepts writing, as it would if it were rewritten in
// place.
[[nodiscard]] std::error_code check_writable(const fs::path& target) {
    if (const std::error_code error = write_protection(target)) {
        return error;
    }
    const handle_owner probe(CreateFileW(target.c_str(), GENERIC_WRITE, share_everything, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (probe.valid()) {
        return {};
    }
    const DWORD error = GetLastError();
    return not_found(error) ? std::error_code() : errno_of(error);
}

// Creates a new file beside the target, under a name that no file had, in the target's
// own directory so that the replace cannot cross volumes. `temporary` gets its name;
// `error` the cause when none can be made.
[[nodiscard]] handle_owner create_temporary_beside(const fs::path& target, fs::path& temporary,
                                                   std::error_code& error) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    // Within the longest name a folder takes, old file's name included, so that any name
    // the target could have serves.
    const std::wstring process = L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    const std::size_t around = 1 + process.size() + tick_digits + old_file_suffix.size();
    const std::size_t room = file_io_system::usual_name_room;
    const std::wstring stem = L"." +
                              file_io_system::name_within(target.filename().wstring(),
                                                          room > around ? room - around : 0) +
                              process;
    for (unsigned attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        fs::path candidate = directory / (stem + std::to_wstring(GetTickCount64() + attempt));
        handle_owner file(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) {
            temporary = std::move(candidate);
            return file;
        }
        const DWORD cause = GetLastError();
        error = errno_of(cause);
        if (cause != ERROR_FILE_EXISTS && cause != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return handle_owner(INVALID_HANDLE_VALUE);
}

[[nodiscard]] std::error_code write_durably(HANDLE file, std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(contents.size(), largest_write));
        DWORD written = 0;
        if (WriteFile(file, contents.data(), chunk, &written, nullptr) == 0) {
            return last_errno();
        }
        if (written == 0) {
            return cause_of(ENOSPC);
        }
        contents = contents.subspan(written);
    }
    return FlushFileBuffers(file) != 0 ? std::error_code() : last_errno();
}

// Puts the temporary file in the target's place. An existing target is replaced by the
// system's own call, which keeps its attributes and security. That call fails, leaving
// both files as they were, while another program holds the target open without letting
// it be deleted.
[[nodiscard]] std::error_code move_over(const fs::path& temporary, const fs::path& target) {
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0
                   ? std::error_code()
                   : last_errno();
    }
    // Unique as long as the temporary file exists. Naming it means the old file is never
    // left under a name nobody knows.
    fs::path old_file = temporary;
    old_file += old_file_suffix;
    if (ReplaceFileW(target.c_str(), temporary.c_str(), old_file.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
        DeleteFileW(old_file.c_str());
        return {};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file went aside but the new one could not take its place.
        MoveFileExW(old_file.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    return errno_of(error);
}

}  // namespace

namespace file_io_system {

// There are no pipes or sockets in the file system to wait on, so fopen serves; a device
// (NUL, CON) is refused once open, a write-protected file before, as replace_file refuses
// one.
std::error_code open_regular(const std::string& path, open_mode mode, unique_file& file) {
    const bool writing = mode == open_mode::writing;
    if (const std::error_code error =
            writing ? write_protection(native_path(path)) : std::error_code()) {
        return error;
    }
    file.reset(std::fopen(path.c_str(), writing ? "wb" : "rb"));
    if (!file) {
        const std::error_code error = errno_cause();
        // The C library says only "Permission denied" of a directory.
        return kind_of(path) == path_kind::directory ? not_regular_error(path_kind::directory)
                                                     : error;
    }
    struct _stat64 info {};
    if (_fstat64(_fileno(file.get()), &info) != 0) {
        const std::error_code error = errno_cause();
        file.reset();
        return error;
    }
    if ((info.st_mode & _S_IFMT) != _S_IFREG) {
        file.reset();
        return not_regular_error(path_kind::other);
    }
    return {};
}

// The file at the end of any links, opened for no access at all: nothing waits on it.
path_kind kind_of(const std::string& path) {
    const fs::path name = native_path(path);
    const handle_owner file(CreateFileW(name.c_str(), 0, share_everything, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        if (not_found(GetLastError())) {
            return path_kind::missing;
        }
        // Another program may hold the file open sharing nothing; its attributes still show.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return path_kind::other;
        }
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::directory
                                                            : path_kind::regular;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(file.get(), &information) == 0) {
        return path_kind::other;
    }
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::directory
                                                                          : path_kind::regular;
}

std::optional<std::uint64_t> tell_position(std::FILE* file) {
    const std::int64_t position = _ftelli64(file);
    return position < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(position));
}

int seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0 ? 0 : 1;
}

// Names arrive in the code page that the command line and fopen use.
fs::path native_path(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const int bytes = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), bytes, wide.data(), length);
    return fs::path(wide);
}

fs::path resolve_target(const std::string& path) {
    const fs::path given = native_path(path);
    const handle_owner file(CreateFileW(given.c_str(), 0, share_everything, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        return given;
    }
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    std::wstring final_name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file.get(), final_name.data(),
                                             static_cast<DWORD>(final_name.size()), flags);
    if (length >= final_name.size()) {
        final_name.resize(length);
        length = GetFinalPathNameByHandleW(file.get(), final_name.data(),
                                           static_cast<DWORD>(final_name.size()), flags);
    }
    if (length == 0 || length >= final_name.size()) {
        return given;
    }
    final_name.resize(length);
    return fs::path(final_name);
}

// A new file takes its security from the folder it is made in, as its model did; the
// model's other attributes (read-only, hidden, archive) are not carried over, since a
// read-only copy would be refused the next time it is replaced. So `attributes_of` has
// nothing to give.
replace_end replace_durably(const fs::path& target, std::span<const std::uint8_t> contents,
                            const fs::path& /*attributes_of*/) {
    if (const std::error_code error = check_writable(target)) {
        return {error};
    }
    fs::path temporary;
    std::error_code error;
    handle_owner file = create_temporary_beside(target, temporary, error);
    if (!file.valid()) {
        return {error};
    }
    error = write_durably(file.get(), contents);
    const int closed = file.close_now();
    if (!error && closed != 0) {
        error = last_errno();
    }
    if (!error) {
        error = move_over(temporary, target);
    }
    if (error) {
        // The cause is kept whatever the removal does.
        DeleteFileW(temporary.c_str());
        return {error};
    }
    // Windows gives a program no flush of a folder: the file system logs the rename.
    return {};
}

}  // namespace file_io_system
