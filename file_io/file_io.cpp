#include "file_io.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

// What each platform does its own way: telling a regular file, 64-bit file positions,
// the spelling of names for the system, and replacing a file durably. Each branch gives
// is_regular_file, tell_position, seek_position, native_path, resolve_target and
// replace_durably.
#ifdef _WIN32

#include <io.h>
#include <sys/stat.h>
#include <windows.h>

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
    ~handle_owner() { close_now(); }

    [[nodiscard]] HANDLE get() const { return handle_; }
    [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Closes now and tells whether the close succeeded.
    int close_now() {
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

// Where the new contents must go: the file at the end of any symbolic links, so that
// the links stay links.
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

// A file that exists must accept writing, as it would if it were rewritten in place;
// the read-only attribute is the write protection that Windows has.
int check_writable(const fs::path& target) {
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
handle_owner create_temporary_beside(const fs::path& target, fs::path& temporary) {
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

int write_durably(HANDLE file, std::span<const std::uint8_t> contents) {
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
int move_over(const fs::path& temporary, const fs::path& target) {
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

}  // namespace

#else

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A POSIX file descriptor that is closed exactly once.
class descriptor_handle {
  public:
    explicit descriptor_handle(int descriptor) : descriptor_(descriptor) {}
    descriptor_handle(const descriptor_handle&) = delete;
    descriptor_handle& operator=(const descriptor_handle&) = delete;
    ~descriptor_handle() { close_now(); }

    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] bool valid() const { return descriptor_ >= 0; }

    // Closes now and tells whether the close succeeded.
    int close_now() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor < 0 || close(descriptor) == 0 ? 0 : 1;
    }

  private:
    int descriptor_;
};

bool is_regular_file(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t tell_position(std::FILE* file) {
    return ftello(file);
}

int seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin);
}

fs::path native_path(const std::string& name) {
    return fs::path(name);
}

// Where the new contents must go: the end of a chain of symbolic links, so that the
// links stay links.
fs::path resolve_target(const std::string& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    return error ? fs::path(path) : target;
}

// The permission bits a new file gets from `fopen`, for a file that does not exist yet.
mode_t default_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// What the new file takes over from the one it replaces.
struct kept_attributes {
    mode_t mode = 0;
    bool existed = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// A file that exists must accept writing, as it would if it were rewritten in place.
int check_writable(const fs::path& target, kept_attributes& kept) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        kept.mode = default_mode();
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        return 1;
    }
    if (!descriptor_handle(open(target.c_str(), O_WRONLY)).valid()) {
        return 1;
    }
    kept = {static_cast<mode_t>(info.st_mode & 07777), true, info.st_uid, info.st_gid};
    return 0;
}

// The owner first, since a change of owner may clear the set-id bits. Only a privileged
// process may give a file away: anyone else ends up owning the new file, as with any
// program that saves by replacing.
int take_over(int descriptor, const kept_attributes& kept) {
    if (kept.existed && fchown(descriptor, kept.owner, kept.group) != 0 && errno != EPERM) {
        return 1;
    }
    return fchmod(descriptor, kept.mode);
}

int write_durably(int descriptor, std::span<const std::uint8_t> contents,
                  const kept_attributes& kept) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t written = write(descriptor, contents.data() + done, contents.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        done += static_cast<std::size_t>(written);
    }
    if (take_over(descriptor, kept) != 0 || fsync(descriptor) != 0) {
        return 1;
    }
    return 0;
}

// Makes the rename itself survive a crash; file systems that cannot sync a directory
// have nothing to lose by skipping it.
void sync_directory(const fs::path& directory) {
    const descriptor_handle handle(open(directory.c_str(), O_RDONLY | O_DIRECTORY));
    if (handle.valid()) {
        fsync(handle.get());
    }
}

int replace_durably(const fs::path& target, std::span<const std::uint8_t> contents) {
    kept_attributes kept;
    if (check_writable(target, kept) != 0) {
        return 1;
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Hidden, and unique in the target's own directory so that the rename cannot cross
    // file systems.
    fs::path pattern = directory / ".";
    pattern += target.filename();
    pattern += ".XXXXXX";
    std::string temporary = pattern.string();
    descriptor_handle temporary_file(mkstemp(temporary.data()));
    if (!temporary_file.valid()) {
        return 1;
    }
    const bool written = write_durably(temporary_file.get(), contents, kept) == 0;
    const bool closed = temporary_file.close_now() == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    sync_directory(directory);
    return 0;
}

}  // namespace

#endif

unique_file open_for_reading(const std::string& path) {
    unique_file file(std::fopen(path.c_str(), "rb"));
    if (file && !is_regular_file(file.get())) {
        file.reset();
    }
    return file;
}

unique_file open_for_writing(const std::string& path) {
    return unique_file(std::fopen(path.c_str(), "wb"));
}

int close_file(unique_file& file) {
    std::FILE* const raw = file.release();
    if (raw == nullptr) {
        return 0;
    }
    const bool failed_before = std::ferror(raw) != 0;
    const bool failed_close = std::fclose(raw) != 0;
    return failed_before || failed_close ? 1 : 0;
}

std::uint64_t filesize(std::FILE* file) {
    const std::int64_t position = tell_position(file);
    seek_position(file, 0, SEEK_END);
    const std::int64_t size = tell_position(file);
    seek_position(file, position, SEEK_SET);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::optional<std::vector<std::uint8_t>> allocate_buffer(std::uint64_t size) {
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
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
    return replace_durably(resolve_target(path), contents);
}

bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(native_path(first), native_path(second), error) && !error;
}
