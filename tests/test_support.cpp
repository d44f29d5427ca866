#include "test_support.hpp"

#include "model/constants.hpp"
#include "program_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Given again on each remount, because a remount sets the mount's flags anew and would drop what
// is left out.
constexpr unsigned long mount_flags = MS_NOSUID | MS_NODEV;

// A descriptor closed when it goes away.
class descriptor {
  public:
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

[[noreturn]] void fail_with_errno(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

folder_flush_failure failing_folder_flush(int nth, int error) {
#ifdef FOLDER_FLUSH_FAILURE
    if (under_emulator()) {
        return {
            {},
            "the programs run under an emulator, whose own loader takes no library of the tests"};
    }
    std::vector<std::string> environment{std::string("LD_PRELOAD=") + FOLDER_FLUSH_FAILURE,
                                         "TILES_FAILING_FOLDER_FLUSH=" + std::to_string(nth),
                                         "TILES_FOLDER_FLUSH_ERROR=" + std::to_string(error)};
    if (built_with_address_sanitizer()) {
        // The sanitizer's runtime wants to come first of the libraries; here it need not.
        const char* options = std::getenv("ASAN_OPTIONS");
        environment.push_back(
            "ASAN_OPTIONS=" + (options != nullptr ? std::string(options) + ":" : std::string()) +
            "verify_asan_link_order=0");
    }
    return {environment, {}};
#else
    static_cast<void>(nth);
    static_cast<void>(error);
    return {{}, "this system preloads no library into a program"};
#endif
}

std::string tilegrab_through_reading(std::uint64_t size) {
    return std::string(tilegrab_banner) + "Allocating " + std::to_string(size) +
           " bytes of memory...Ok\n"
           "Allocating memory for pcx buffer...Ok\n"
           "Allocating memory for temporary data...Ok\n"
           "Dumping file to memory...Ok\n";
}

std::string tilegrab_announcement(std::uint32_t prgsize, std::uint32_t chrsize, std::size_t pages) {
    return "Validating...Ok\nCODE: " + std::to_string(prgsize) +
           " bytes, CHR: " + std::to_string(chrsize) + " bytes (as reported by NES file)\n" +
           "Dumping " + std::to_string(pages) + " CHR pages\n";
}

std::string tileput_through_reading(std::uint64_t size) {
    return std::string(tileput_banner) + "Allocating " + std::to_string(size) +
           " bytes of memory...Ok\n"
           "Allocating memory for pcx buffer...Ok\n"
           "Dumping file to memory...Ok\n";
}

std::string tileput_through_backup(const std::vector<std::uint8_t>& image) {
    return tileput_through_reading(image.size()) +
           "Validating...Ok\nBacking up ROM to BACKUP.NES\n";
}

// Reads the bank counts from the image's header, so the image must reach past both count bytes.
std::string tileput_through_dumping(const std::vector<std::uint8_t>& image, int count) {
    const std::string n = std::to_string(count);
    return tileput_through_backup(image) +
           "CODE: " + std::to_string(image[model::prg_count_at] * model::prg_unit) +
           " bytes, CHR: " + std::to_string(image[model::chr_count_at] * model::chr_unit) +
           " bytes PCX: " + n + " file(s)\nDumping " + n + " PCX file(s) to ROM\n";
}

std::string tileput_loading_lines(int last) {
    std::string lines;
    for (int n = 1; n <= last; ++n) {
        lines += "Loading " + std::to_string(n) + ".PCX...Ok\n";
    }
    return lines;
}

std::string tileput_success(const std::vector<std::uint8_t>& image, int count,
                            const std::string& rom_name) {
    return tileput_through_dumping(image, count) + tileput_loading_lines(count) + "Now writing " +
           rom_name + "...Done!";
}

// tilegrab runs beside a copy named SOURCE.NES in a scratch directory, so `directory` receives the
// pictures alone. Pictures of the same names are replaced; a failed run throws with tilegrab's
// output as the message.
void grab_pictures(const fs::path& directory, const std::vector<std::uint8_t>& image) {
    const scratch_directory source;
    write_file(source / "SOURCE.NES", image);
    const auto result = run_program(tilegrab_program(), {"SOURCE.NES"}, source.path());
    if (result.status != 0) {
        throw std::runtime_error("tilegrab failed: " + result.out);
    }
    for (const auto& entry : fs::directory_iterator(source.path())) {
        if (entry.path().extension() == ".PCX") {
            fs::copy_file(entry.path(), directory / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
}

std::vector<std::uint8_t> grabbed_picture(const std::vector<std::uint8_t>& image, int n) {
    const scratch_directory source;
    grab_pictures(source.path(), image);
    return read_file(source / (std::to_string(n) + ".PCX"));
}

testing::AssertionResult holds(const fs::path& path, const std::vector<std::uint8_t>& expected) {
    if (!fs::exists(fs::symlink_status(path))) {
        return testing::AssertionFailure() << path.filename() << " does not exist";
    }
    const std::vector<std::uint8_t> actual = read_file(path);
    // The lengths must agree before std::mismatch, which reads as many bytes from `expected` as
    // `actual` has.
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << path.filename() << " has " << actual.size()
                                           << " bytes, expected " << expected.size();
    }
    const auto [at, unused] = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (at != actual.end()) {
        return testing::AssertionFailure()
               << path.filename() << " differs first at byte " << (at - actual.begin());
    }
    return testing::AssertionSuccess();
}

std::set<std::string> files_in(const fs::path& directory) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

void make_fifo(const fs::path& path) {
    if (mkfifo(path.c_str(), 0644) != 0) {
        fail_with_errno("mkfifo " + path.string());
    }
}

void make_socket(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.size() >= sizeof address.sun_path) {
        throw std::runtime_error("too long for a socket's name: " + name);
    }
    std::copy(name.begin(), name.end(), std::begin(address.sun_path));
    const descriptor bound(socket(AF_UNIX, SOCK_STREAM, 0));
    if (bound.get() < 0 ||
        bind(bound.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail_with_errno("cannot bind a socket to " + name);
    }
}

// The parent of `where` must exist, since one directory level is created. A refused mount does not
// throw: the reason goes to why_not_, and an empty why_not_ means mounted.
small_disk::small_disk(fs::path where, std::uint64_t size) : where_(std::move(where)) {
    fs::create_directory(where_);
    const std::string options = "size=" + std::to_string(size);
    if (geteuid() != 0) {
        why_not_ = "mounting a small tmpfs needs root";
    } else if (mount("tmpfs", where_.c_str(), "tmpfs", mount_flags, options.c_str()) != 0) {
        why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
}

small_disk::~small_disk() {
    if (why_not_.empty()) {
        // MNT_DETACH takes the mount away even while something still has a file open on it.
        umount2(where_.c_str(), MNT_DETACH);
    }
}

void small_disk::leave_free(std::uint64_t spare) const {
    struct statvfs info {};
    if (statvfs(where_.c_str(), &info) != 0) {
        throw std::runtime_error("statvfs failed");
    }
    // Blocks in use times their size: 2048 blocks with 2000 free at 4096 bytes are 196608 bytes
    // used, so a spare of 4096 remounts with size=200704.
    const std::uint64_t used = (info.f_blocks - info.f_bfree) * info.f_frsize;
    remount(0, "size=" + std::to_string(used + spare));
}

void small_disk::make_read_only() const {
    remount(MS_RDONLY, "");
}

void small_disk::remount(unsigned long flags, const std::string& options) const {
    // A remount finds the mount by its directory, so source and type are null. Without options
    // tmpfs keeps its present size.
    if (mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | mount_flags | flags,
              options.empty() ? nullptr : options.c_str()) != 0) {
        throw std::runtime_error(std::string("remount failed: ") + std::strerror(errno));
    }
}
