// The system's own part of the file work on POSIX systems.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io_system.hpp"

namespace fs = std::filesystem;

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

    // Closes now; 0 when the close succeeded, else the errno value of its failure.
    [[nodiscard]] int close_now() {
        const int descriptor = std::exchange(descriptor_, -1);
        return descriptor < 0 || close(descriptor) == 0 ? 0 : errno;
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

// 0 when the open file is a regular one.
[[nodiscard]] int check_regular(int descriptor) {
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        return errno;
    }
    const path_kind kind = kind_of_mode(info.st_mode);
    return kind == path_kind::regular ? 0 : file_io_system::not_regular_error(kind);
}

// Takes back O_NONBLOCK, so that the stream reads and writes as one fopen opened.
[[nodiscard]] int make_blocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return errno;
    }
    return 0;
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

// A new file's attributes: those of the model file when it can be looked at.
kept_attributes attributes_for_new_file(const fs::path& model) {
    struct stat info {};
    if (model.empty() || stat(model.c_str(), &info) != 0) {
        return {default_mode(), false, 0, 0};
    }
    return {static_cast<mode_t>(info.st_mode & permission_bits), true, info.st_uid, info.st_gid};
}

// A file that exists must be a regular one that accepts writing, as it would if it were
// rewritten in place. Root may write to any file, so the owner's write bit is what
// protects a file from everyone.
[[nodiscard]] int check_writable(const fs::path& target, const fs::path& model,
                                 kept_attributes& kept) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return errno;
        }
        kept = attributes_for_new_file(model);
        return 0;
    }
    if (const path_kind kind = kind_of_mode(info.st_mode); kind != path_kind::regular) {
        return file_io_system::not_regular_error(kind);
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        return EACCES;
    }
    // The file may have become a pipe since.
    const descriptor_handle probe(open(target.c_str(), O_WRONLY | without_waiting));
    if (!probe.valid()) {
        return errno;
    }
    kept = {static_cast<mode_t>(info.st_mode & all_mode_bits), true, info.st_uid, info.st_gid};
    return 0;
}

// The owner first, since a change of owner may clear the set-id bits. Only a privileged
// process may give a file away: anyone else ends up owning the new file, as with any
// program that saves by replacing.
[[nodiscard]] int take_over(int descriptor, const kept_attributes& kept) {
    if (kept.has_owner && fchown(descriptor, kept.owner, kept.group) != 0 && errno != EPERM) {
        return errno;
    }
    return fchmod(descriptor, kept.mode) == 0 ? 0 : errno;
}

[[nodiscard]] int write_durably(int descriptor, std::span<const std::uint8_t> contents,
                                const kept_attributes& kept) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t written = write(descriptor, contents.data() + done, contents.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(written);
    }
    if (const int error = take_over(descriptor, kept); error != 0) {
        return error;
    }
    return fsync(descriptor) == 0 ? 0 : errno;
}

// Makes the rename itself survive a crash; file systems that cannot sync a directory
// have nothing to lose by skipping it.
void sync_directory(const fs::path& directory) {
    const descriptor_handle handle(open(directory.c_str(), O_RDONLY | O_DIRECTORY));
    if (handle.valid()) {
        fsync(handle.get());
    }
}

}  // namespace

namespace file_io_system {

int open_regular(const std::string& path, open_mode mode, unique_file& file) {
    const bool writing = mode == open_mode::writing;
    // Emptied only once it is known to be a regular file: a pipe or a device in the way is
    // left as it was.
    const int flags = (writing ? O_WRONLY | O_CREAT : O_RDONLY) | without_waiting;
    descriptor_handle descriptor(open(path.c_str(), flags, new_file_mode));
    if (!descriptor.valid()) {
        return errno;
    }
    if (const int error = check_regular(descriptor.get()); error != 0) {
        return error;
    }
    if (writing && ftruncate(descriptor.get(), 0) != 0) {
        return errno;
    }
    if (const int error = make_blocking(descriptor.get()); error != 0) {
        return error;
    }
    file.reset(fdopen(descriptor.get(), writing ? "wb" : "rb"));
    if (!file) {
        return errno;
    }
    descriptor.release();
    return 0;
}

path_kind kind_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return kind_of_mode(info.st_mode);
    }
    // Nothing of that name, or a directory part that is no directory.
    return errno == ENOENT || errno == ENOTDIR ? path_kind::missing : path_kind::other;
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

fs::path resolve_target(const std::string& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    return error ? fs::path(path) : target;
}

int replace_durably(const fs::path& target, std::span<const std::uint8_t> contents,
                    const fs::path& attributes_of) {
    kept_attributes kept;
    if (const int error = check_writable(target, attributes_of, kept); error != 0) {
        return error;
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
        return errno;
    }
    int error = write_durably(temporary_file.get(), contents, kept);
    const int close_error = temporary_file.close_now();
    if (error == 0) {
        error = close_error;
    }
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // The cause is kept whatever the removal does to errno.
        std::remove(temporary.c_str());
        return error;
    }
    sync_directory(directory);
    return 0;
}

}  // namespace file_io_system
