#include "file_io.hpp"

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

// A file that exists must accept writing, as it would if it were rewritten in place.
int check_writable(const fs::path& target, mode_t& mode) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) {
        mode = default_mode();
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        return 1;
    }
    if (!descriptor_handle(open(target.c_str(), O_WRONLY)).valid()) {
        return 1;
    }
    mode = static_cast<mode_t>(info.st_mode & 07777);
    return 0;
}

int write_durably(int descriptor, std::span<const std::uint8_t> contents, mode_t mode) {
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
    if (fchmod(descriptor, mode) != 0 || fsync(descriptor) != 0) {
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
    const off_t position = ftello(file);
    fseeko(file, 0, SEEK_END);
    const off_t size = ftello(file);
    fseeko(file, position, SEEK_SET);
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
    const fs::path target = resolve_target(path);
    mode_t mode = 0;
    if (check_writable(target, mode) != 0) {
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
    const bool written = write_durably(temporary_file.get(), contents, mode) == 0;
    const bool closed = temporary_file.close_now() == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    sync_directory(directory);
    return 0;
}

bool same_file(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}
