// The system's own part of the file work on Windows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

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
// WriteFile takes a 32-bit count.
constexpr std::size_t largest_write = std::size_t{1} << 30;

// A file that exists must accept writing, as it would if it were rewritten in place;
// the read-only attribute is the write protection that Windows has.
[[nodiscard]] int check_writable(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return 0;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return 1;
    }
    const handle_owner probe(CreateFileW(target.c_str(), GENERIC_WRITE, share_everything, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return probe.valid() ? 0 : 1;
}

// Creates a new file beside the target, under a name that no file had, in the target's
// own directory so that the replace cannot cross volumes. `temporary` gets its name.
[[nodiscard]] handle_owner create_temporary_beside(const fs::path& target, fs::path& temporary) {
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    const std::wstring stem =
        L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L".";
    for (unsigned attempt = 0; attempt < temporary_name_attempts; ++attempt) {
        fs::path candidate = directory / (stem + std::to_wstring(GetTickCount64() + attempt));
        handle_owner file(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) {
            temporary = std::move(candidate);
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return handle_owner(INVALID_HANDLE_VALUE);
}

[[nodiscard]] int write_durably(HANDLE file, std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(contents.size(), largest_write));
        DWORD written = 0;
        if (WriteFile(file, contents.data(), chunk, &written, nullptr) == 0 || written == 0) {
            return 1;
        }
        contents = contents.subspan(written);
    }
    return FlushFileBuffers(file) != 0 ? 0 : 1;
}

// Puts the temporary file in the target's place. An existing target is replaced by the
// system's own call, which keeps its attributes and security. That call fails, leaving
// both files as they were, while another program holds the target open without letting
// it be deleted.
[[nodiscard]] int move_over(const fs::path& temporary, const fs::path& target) {
    if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0 ? 0 : 1;
    }
    // Unique as long as the temporary file exists. Naming it means the old file is never
    // left under a name nobody knows.
    fs::path old_file = temporary;
    old_file += L".old";
    if (ReplaceFileW(target.c_str(), temporary.c_str(), old_file.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0) {
        DeleteFileW(old_file.c_str());
        return 0;
    }
    if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file went aside but the new one could not take its place.
        MoveFileExW(old_file.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    return 1;
}

}  // namespace

namespace file_io_system {

bool is_regular_file(std::FILE* file) {
    struct _stat64 info {};
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

std::int64_t tell_position(std::FILE* file) {
    return _ftelli64(file);
}

int seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return _fseeki64(file, offset, origin);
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

int replace_durably(const fs::path& target, std::span<const std::uint8_t> contents) {
    if (check_writable(target) != 0) {
        return 1;
    }
    fs::path temporary;
    handle_owner file = create_temporary_beside(target, temporary);
    if (!file.valid()) {
        return 1;
    }
    const bool written = write_durably(file.get(), contents) == 0;
    const bool closed = file.close_now() == 0;
    if (!written || !closed || move_over(temporary, target) != 0) {
        DeleteFileW(temporary.c_str());
        return 1;
    }
    return 0;
}

}  // namespace file_io_system
