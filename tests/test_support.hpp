// What the end-to-end tests share: the picture layout, the output lines of tilegrab and
// tileput, the names a directory holds, files that are not regular ones and a small disk
// to fill.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A sanitized build reserves far more address space than any limit set for the
// allocation tests leaves.
constexpr bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The first line each program prints.
inline constexpr std::string_view tilegrab_banner =
    "TILEGRAB v1.0 - NES tile pages to PCX pictures\n";
inline constexpr std::string_view tileput_banner =
    "TILEPUT v1.0 - PCX pictures back into NES tile pages\n";
inline constexpr std::string_view tilecheck_banner =
    "TILECHECK v1.0 - what a paint program did to the pictures\n";

// The lines of the options that tilegrab, tileput and tilecheck print alike, under --help
// and under a usage error.
inline constexpr std::string_view layout_option_lines =
    "--layout NAME = where the tiles stand in the picture: rows (the default,\n"
    "                16 rows of 32 tiles), tables (the two pattern tables side\n"
    "                by side) or 8x16 (8 x 16 sprites upright in each table).\n";
inline constexpr std::string_view colour_option_lines =
    "--colors COLOURS = the colours of values 0 to 3: four NES colour\n"
    "                numbers (0F,16,27,30), four RGB colours\n"
    "                (#000000,#B53120,#EA9E22,#FFFFFF) or a palette dump\n"
    "                (@FILE, @FILE:K for sub-palette K); N=COLOURS or\n"
    "                N-M=COLOURS for pictures N to M; repeated as needed.\n"
    "--nes-palette FILE = the 64 RGB colours of the NES colour numbers, a\n"
    "                .pal file of 192 or 1536 bytes (else the built-in ones).\n";
// tilegrab's and tileput's.
inline constexpr std::string_view png_option_lines =
    "--png         = the pictures as PNG files, 1.PNG, 2.PNG and so on, in\n"
    "                place of PCX ones.\n";
inline constexpr std::string_view help_option_line = "--help        = these options.\n";

// What tilegrab prints up to and including the read of an image of `size` bytes.
std::string tilegrab_through_reading(std::uint64_t size);
// ... then the lines that announce `pages` pages, with the header's sizes in bytes.
std::string tilegrab_announcement(std::uint32_t prgsize, std::uint32_t chrsize, std::size_t pages);

// What tileput prints up to and including the read of an image of `size` bytes.
std::string tileput_through_reading(std::uint64_t size);
// ... up to the backup of `image`.
std::string tileput_through_backup(const std::vector<std::uint8_t>& image);
// ... up to the line that announces `count` pictures.
std::string tileput_through_dumping(const std::vector<std::uint8_t>& image, int count);
// The lines of pictures 1 to `last` loaded.
std::string tileput_loading_lines(int last);
// The whole output of a run that packs `count` pictures into `image`, named `rom_name`.
std::string tileput_success(const std::vector<std::uint8_t>& image, int count,
                            const std::string& rom_name);

// Writes the pictures of every page of `image` into `directory`, as tilegrab makes them.
void grab_pictures(const std::filesystem::path& directory, const std::vector<std::uint8_t>& image);

// Picture n of `image` as tilegrab writes it.
std::vector<std::uint8_t> grabbed_picture(const std::vector<std::uint8_t>& image, int n);

// Compares a file with the bytes it should hold, naming the first difference rather
// than printing megabytes.
testing::AssertionResult holds(const std::filesystem::path& path,
                               const std::vector<std::uint8_t>& expected);

// Every name in the directory, hidden ones (a temporary file) included.
std::set<std::string> files_in(const std::filesystem::path& directory);

// A FIFO of that name, opened by nobody.
void make_fifo(const std::filesystem::path& path);
// A UNIX socket bound to that name; the name stays, the socket is closed.
void make_socket(const std::filesystem::path& path);

// The variables that make a program's `nth` flush of a folder (an fsync of a directory)
// fail with `error`, through a library that the system's loader preloads; where that cannot
// be had, why_not says why.
struct folder_flush_failure {
    std::vector<std::string> environment;
    std::string why_not;
};
folder_flush_failure failing_folder_flush(int nth, int error = EIO);

// A small tmpfs mounted on a new directory for the life of the object. Needs root; when
// it cannot be had, why_not() says why.
class small_disk {
  public:
    explicit small_disk(std::filesystem::path where,
                        std::uint64_t size = std::uint64_t{8} * 1024 * 1024);
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    ~small_disk();

    [[nodiscard]] const std::string& why_not() const { return why_not_; }

    // Shrinks the disk to what it holds now and `spare` bytes more.
    void leave_free(std::uint64_t spare) const;

    void make_read_only() const;

  private:
    void remount(unsigned long flags, const std::string& options) const;

    std::filesystem::path where_;
    std::string why_not_;
};
