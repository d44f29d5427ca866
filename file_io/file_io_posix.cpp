// The system's own part of the file work on POSIX systems.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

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

    // Closes now and tells whether the close succeeded.
    [[nodiscard]] int close_now() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor < 0 || close(descriptor) == 0 ? 0 : 1;
    }

  private:
    int descriptor_;
};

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
[[nodiscard]] int check_writable(const fs::path& target, kept_attributes& kept) {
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
[[nodiscard]] int take_over(int descriptor, const kept_attributes& kept) {
    if (kept.existed && fchown(descriptor, kept.owner, kept.group) != 0 && errno != EPERM) {
        return 1;
    }
    return fchmod(descriptor, kept.mode);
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

}  // namespace

namespace file_io_system {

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

fs::path resolve_target(const std::string& path) {
    std::error_code error;
    fs::path target = fs::canonical(path, error);
    return error ? fs::path(path) : target;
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

}  // namespace file_io_system
