// The system's own part of the file work on POSIX systems.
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

using file_io_system::cause_of;
using file_io_system::errno_cause;

namespace {

// A POSIX file descriptor that is closed exactly once.
class descriptor_handle {
  public:
    explicit descriptor_handle(int descriptor) : descriptor_(descriptor) {}
    descriptor_handle(const descriptor_handle&) = delete;
    descriptor_handle& operator=(const descriptor_handle&) = delete;
    // Whoever needs to know whether the close succeeded closes with close_now first.
    ~descriptor_handle() { static_cast<void>(close_now()); }

    [[nodiscard]] int get() const { return descriptor_; }
    [[nodiscard]] bool valid() const { return descriptor_ >= 0; }

    // Hands the descriptor to a new owner, which closes it.
    void release() { descriptor_ = -1; }

    // Closes now; the cause when the close failed.
    [[nodiscard]] std::error_code close_now() {
        const int descriptor = std::exchange(descriptor_, -1);
        return descriptor < 0 || close(descriptor) == 0 ? std::error_code() : errno_cause();
    }

  private:
    int descriptor_;
};

// The mode a new file is created with, as fopen creates one; the umask applies.
constexpr mode_t new_file_mode = 0666;
// The permission bits proper, without the set-id and sticky bits.
constexpr mode_t permission_bits = 0777;
constexpr mode_t all_mode_bits = 07777;

// An open that never waits: a pipe without a writer or reader, or a device waiting for a
// line, would hold it for ever. No terminal opened becomes the controlling one.
constexpr int without_waiting = O_NONBLOCK | O_NOCTTY;

path_kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return path_kind::regular;
    }
    return S_ISDIR(mode) ? path_kind::directory : path_kind::other;
}

// Why a file may not be read or written, 0 when it may: it must be a regular file, and
// one to be written over must be one its owner may write. Root may write to any file, so
// the owner's write bit is what protects a file from everyone.
[[nodiscard]] std::error_code refusal_of(const struct stat& info, bool written_over) {
    if (const path_kind kind = kind_of_mode(info.st_mode); kind != path_kind::regular) {
        return file_io_system::not_regular_error(kind);
    }
    return written_over && (info.st_mode & S_IWUSR) == 0 ? cause_of(EACCES) : std::error_code();
}

// refusal_of the open file.
[[nodiscard]] std::error_code check_opened(int descriptor, bool written_over) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return errno_cause();
    }
    return refusal_of(info, written_over);
}

// Opens the file at `path` for writing, or makes a new one when there is none; `made`
// tells which.
[[nodiscard]] int open_to_write(const std::string& path, bool& made) {
    const int existing = open(path.c_str(), O_WRONLY | without_waiting);
    made = existing < 0 && errno == ENOENT;
    return made ? open(path.c_str(), O_WRONLY | O_CREAT | without_waiting, new_file_mode)
                : existing;
}

// Takes back O_NONBLOCK, so that the stream reads and writes as one fopen opened.
[[nodiscard]] std::error_code make_blocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return errno_cause();
    }
    return {};
}

// The permission bits a new file gets from `fopen`, for a file that does not exist yet.
mode_t default_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(new_file_mode & ~mask);
}

// What the new file takes over from the one it replaces, or from its model.
struct kept_attributes {
    mode_t mode = 0;
    bool has_owner = false;
    uid_t owner = 0;
    gid_t group = 0;
};

// A copy takes the permission bits of its model, when that can be looked at, with its
// owner's write bit: a copy of a write-protected file must not block the next copy.
void take_model(const fs::path& model, kept_attributes& kept) {
    struct stat info {};
    if (model.empty() || stat(model.c_str(), &info) != 0) {
        return;
    }
    kept = {static_cast<mode_t>((info.st_mode & permission_bits) | S_IWUSR), true, info.st_uid,
            info.st_gid};
}

// A file that exists must be one that open_for_writing would write over, as it would if
// it were rewritten in place; it keeps its attributes, a new file gets fopen's, unless
// there is a model.
[[nodiscard]] std::error_code check_writable(const fs::path& target, const fs::path& model,
                                             kept_attributes& kept) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return errno_cause();
        }
        kept = {default_mode(), false, 0, 0};
    } else {
        if (const std::error_code error = refusal_of(info, true)) {
            return error;
        }
        // The file may have become a pipe since.
        const descriptor_handle probe(open(target.c_str(), O_WRONLY | without_waiting));
        if (!probe.valid()) {
            return errno_cause();
        }
        kept = {static_cast<mode_t>(info.st_mode & all_mode_bits), true, info.st_uid, info.st_gid};
    }
    take_model(model, kept);
    return {};
}

// The pattern of the temporary file's name for mkstemp: hidden, beside the target so
// that the rename cannot cross file systems, and within the longest name the folder
// takes, so that any name the target could have serves.
std::string temporary_pattern(const fs::path& directory, const fs::path& target) {
    constexpr std::string_view hidden = ".";
    constexpr std::string_view unique = ".XXXXXX";
    const long room = pathconf(directory.c_str(), _PC_NAME_MAX);
    const std::size_t name_room =
        room > 0 ? static_cast<std::size_t>(room) : file_io_system::usual_name_room;
    const std::size_t around = hidden.size() + unique.size();
    const std::string part = file_io_system::name_within(
        target.filename().string(), name_room > around ? name_room - around : 0);
    return (directory / (std::string(hidden) + part + std::string(unique))).string();
}

// The owner first, since a change of owner may clear the set-id bits. Only a privileged
// process may give a file away: anyone else ends up owning the new file, as with any
// program that saves by replacing.
[[nodiscard]] std::error_code take_over(int descriptor, const kept_attributes& kept) {
    if (kept.has_owner && fchown(descriptor, kept.owner, kept.group) != 0 && errno != EPERM) {
        return errno_cause();
    }
    return fchmod(descriptor, kept.mode) == 0 ? std::error_code() : errno_cause();
}

[[nodiscard]] std::error_code write_durably(int descriptor, std::span<const std::uint8_t> contents,
                                            const kept_attributes& kept) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t written = write(descriptor, contents.data() + done, contents.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_cause();
        }
        done += static_cast<std::size_t>(written);
    }
    if (const std::error_code error = take_over(descriptor, kept)) {
        return error;
    }
    return fsync(descriptor) == 0 ? std::error_code() : errno_cause();
}

// Makes the rename itself survive a crash; empty when it will, else the cause of the
// failed flush. A directory that cannot be opened, or a file system that cannot sync
// one, has nothing to lose by skipping it.
[[nodiscard]] std::error_code sync_directory(const fs::path& directory) {
    const descriptor_handle handle(open(directory.c_str(), O_RDONLY | O_DIRECTORY));
    if (!handle.valid() || fsync(handle.get()) == 0 || errno == EINVAL || errno == ENOTSUP) {
        return {};
    }
    return errno_cause();
}

}  // namespace

namespace file_io_system {

std::error_code open_regular(const std::string& path, open_mode mode, unique_file& file) {
    const bool writing = mode == open_mode::writing;
    // Emptied only once it is known to be a regular file that may be written: a pipe, a
    // device or a write-protected file in the way is left as it was.
    bool made = false;
    descriptor_handle descriptor(writing ? open_to_write(path, made)
                                         : open(path.c_str(), O_RDONLY | without_waiting));
    if (!descriptor.valid()) {
        return errno_cause();
    }
    if (const std::error_code error = check_opened(descriptor.get(), writing && !made)) {
        return error;
    }
    if (writing && ftruncate(descriptor.get(), 0) != 0) {
        return errno_cause();
    }
    if (const std::error_code error = make_blocking(descriptor.get())) {
        return error;
    }
    file.reset(fdopen(descriptor.get(), writing ? "wb" : "rb"));
    if (!file) {
        return errno_cause();
    }
    descriptor.release();
    return {};
}

path_kind kind_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return kind_of_mode(info.st_mode);
    }
    // Nothing of that name, or a directory part that is no directory.
    return errno == ENOENT || errno == ENOTDIR ? path_kind::missing : path_kind::other;
}

std::optional<std::uint64_t> tell_position(std::FILE* file) {
    const off_t position = ftello(file);
    return position < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(position));
}

int seek_position(std::FILE* file, std::int64_t offset, int origin) {
    return fseeko(file, static_cast<off_t>(offset), origin) == 0 ? 0 : 1;
}

fs::path native_path(const std::string& name) {
    return fs::path(name);
}

fs::path resolve_target(const std::string& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    return error ? fs::path(path) : target;
}

replace_end replace_durably(const fs::path& target, std::span<const std::uint8_t> contents,
                            const fs::path& attributes_of) {
    kept_attributes kept;
    if (const std::error_code error = check_writable(target, attributes_of, kept)) {
        return {error};
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = temporary_pattern(directory, target);
    descriptor_handle temporary_file(mkstemp(temporary.data()));
    if (!temporary_file.valid()) {
        return {errno_cause()};
    }
    std::error_code error = write_durably(temporary_file.get(), contents, kept);
    const std::error_code close_error = temporary_file.close_now();
    if (!error) {
        error = close_error;
    }
    if (!error && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno_cause();
    }
    if (error) {
        // The cause is kept whatever the removal does to errno.
        std::remove(temporary.c_str());
        return {error};
    }
    return {sync_directory(directory), true};
}

}  // namespace file_io_system
