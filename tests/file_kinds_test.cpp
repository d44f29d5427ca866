// The built programs meeting names that lead to no regular file (a directory, a pipe, a
// socket, a device) where they read or write one, and write-protected files where tileput
// replaces one or tilegrab writes one: each is refused at once with the program's own
// message and status, and left as it was, whoever runs the program. Then what every
// program that writes a file meets: names as long as the system takes, a folder whose
// flush fails after the new file took its place, and the permission bits of the backup.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model/pcx_file.hpp"
#include "model/rom_images.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;
using names = std::set<std::string>;

constexpr int status_cannot_open = 1;
constexpr int status_file_error = 3;
constexpr int status_bad_picture = 10;
// Each run takes milliseconds; one that waits on a pipe is killed rather than waited for.
constexpr std::chrono::milliseconds time_limit{10000};

// --- Things in the way ------------------------------------------------------------------

constexpr const char* not_a_regular_file = "No such device or address";
constexpr const char* permission_denied = "Permission denied";

struct file_kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;  // the system's words where a program writes it
    bool posix_only = true;
};

const std::vector<file_kind>& kinds_in_the_way() {
    static const std::vector<file_kind> kinds = {
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, "Is a directory",
         false},
        {"a FIFO", make_fifo, not_a_regular_file},
        {"a UNIX socket", make_socket, not_a_regular_file},
        {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         not_a_regular_file},
        {"a link to /dev/null", [](const fs::path& path) { fs::create_symlink("/dev/null", path); },
         not_a_regular_file},
    };
    return kinds;
}

// What a name leads to, and where, without opening it.
std::string kind_at(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
        case fs::file_type::not_found:
            return "nothing";
        case fs::file_type::regular:
            return "a regular file";
        case fs::file_type::directory:
            return fs::is_empty(path) ? "an empty directory" : "a directory with files";
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::symlink:
            return "a link to " + fs::read_symlink(path).string();
        default:
            return "something else";
    }
}

void write_protect(const fs::path& path) {
    fs::permissions(path, fs::perms(0444));
}

// Hands the directory and all in it to the user, so that only the write protection stands
// in their way.
void give_to(const fs::path& directory, const user_ids& user) {
    const auto give = [&](const fs::path& path) {
        if (lchown(path.c_str(), user.user, user.group) != 0) {
            throw std::runtime_error("lchown failed: " + std::string(std::strerror(errno)));
        }
    };
    give(directory);
    for (const auto& entry : fs::directory_iterator(directory)) {
        give(entry.path());
    }
}

// --- The cases --------------------------------------------------------------------------

enum class runner { invoker, ordinary_user };

struct refusal {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string in_the_way;  // the name that is not a regular file, or is write-protected
    std::function<void(const fs::path&)> prepare;
    std::string out;
    int status;
    names made;  // the files the run writes beside those it found
    runner as = runner::invoker;
    // A pipe, socket or device: a Windows build meets none in its file system, and wine's
    // own open of a pipe waits.
    bool posix_only = false;
};

struct setting {
    bytes rom = complete_rom(1, 0);
    bytes picture = grabbed_picture(complete_rom(1, 0, 2), 1);
    bytes old_backup = bytes(100, 0xAA);
};

std::vector<refusal> refusals(const setting& given) {
    const std::string cannot_open = "Sorry, cannot open file : GAME.NES";
    const std::string tilegrab_at_1 = tilegrab_through_reading(given.rom.size()) +
                                      tilegrab_announcement(16384, 0, 2) +
                                      "Writing 1.PCX...Failed!\nCouldn't write file: 1.PCX";
    const std::string tileput_at_1 = tileput_through_dumping(given.rom, 1) +
                                     "Loading 1.PCX...Failed!\nCouldn't find file: 1.PCX";
    const std::string tileput_at_backup =
        tileput_through_backup(given.rom) + "Failed!\nCouldn't write file: BACKUP.NES";
    const std::string tileput_at_rewrite = tileput_through_dumping(given.rom, 1) +
                                           tileput_loading_lines(1) +
                                           "Now writing GAME.NES...Failed!\n"
                                           "Couldn't write file: GAME.NES";
    const struct {
        const char* where;
        std::string program;
        std::vector<std::string> arguments;
        std::string in_the_way;
        std::string out;
        int status;
        names made;
    } places[] = {
        {"tilegrab's ROM image",
         tilegrab_program(),
         {"GAME.NES"},
         "GAME.NES",
         std::string(tilegrab_banner) + cannot_open,
         status_cannot_open,
         {}},
        {"tileput's ROM image",
         tileput_program(),
         {"GAME.NES", "1"},
         "GAME.NES",
         std::string(tileput_banner) + cannot_open,
         status_cannot_open,
         {}},
        {"tilecheck's ROM image",
         tilecheck_program(),
         {"GAME.NES"},
         "GAME.NES",
         std::string(tilecheck_banner) + cannot_open,
         status_cannot_open,
         {}},
        {"the picture tileput reads",
         tileput_program(),
         {"GAME.NES", "1"},
         "1.PCX",
         tileput_at_1,
         status_bad_picture,
         {"BACKUP.NES"}},
        {"the picture tilegrab writes",
         tilegrab_program(),
         {"GAME.NES"},
         "1.PCX",
         tilegrab_at_1,
         status_file_error,
         {}},
        {"tileput's backup",
         tileput_program(),
         {"GAME.NES", "1"},
         "BACKUP.NES",
         tileput_at_backup,
         status_file_error,
         {}},
    };
    std::vector<refusal> cases;
    for (const auto& place : places) {
        for (const file_kind& kind : kinds_in_the_way()) {
            const fs::path in_the_way = place.in_the_way;
            // Where the program writes the file, the system's reason follows the name.
            const bool writes = place.status == status_file_error;
            cases.push_back({std::string(kind.name) + " as " + place.where, place.program,
                             place.arguments, place.in_the_way,
                             [in_the_way, make = kind.make](const fs::path& dir) {
                                 fs::remove(dir / in_the_way);
                                 make(dir / in_the_way);
                             },
                             writes ? place.out + ": " + kind.reason : place.out, place.status,
                             place.made, runner::invoker, kind.posix_only});
        }
    }
    for (const runner as : {runner::invoker, runner::ordinary_user}) {
        const std::string who =
            as == runner::invoker ? " (as the tests run)" : " (as an ordinary user)";
        cases.push_back({"a write-protected ROM image" + who,
                         tileput_program(),
                         {"GAME.NES", "1"},
                         "GAME.NES",
                         [](const fs::path& dir) { write_protect(dir / "GAME.NES"); },
                         tileput_at_rewrite + ": " + permission_denied,
                         status_file_error,
                         {"BACKUP.NES"},
                         as});
        cases.push_back({"a write-protected backup" + who,
                         tileput_program(),
                         {"GAME.NES", "1"},
                         "BACKUP.NES",
                         [&given](const fs::path& dir) {
                             write_file(dir / "BACKUP.NES", given.old_backup);
                             write_protect(dir / "BACKUP.NES");
                         },
                         tileput_at_backup + ": " + permission_denied,
                         status_file_error,
                         {},
                         as});
        cases.push_back({"a write-protected picture" + who,
                         tilegrab_program(),
                         {"GAME.NES"},
                         "1.PCX",
                         [](const fs::path& dir) { write_protect(dir / "1.PCX"); },
                         tilegrab_at_1 + ": " + permission_denied,
                         status_file_error,
                         {},
                         as});
    }
    return cases;
}

// Whatever a run is given, /dev/null and /dev/zero stay the devices they are.
void expect_devices_intact() {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/zero")));
}

// Runs the case in a fresh directory, as `user` when one is given.
void check(const refusal& c, const setting& given, const std::optional<user_ids>& user) {
    SCOPED_TRACE(c.name);
    const scratch_directory dir;
    write_file(dir / "GAME.NES", given.rom);
    write_file(dir / "1.PCX", given.picture);
    c.prepare(dir.path());
    run_options options;
    options.time_limit = time_limit;
    if (user) {
        give_to(dir.path(), *user);
        options.user = user;
    }
    const names before = files_in(dir.path());
    const std::string kind_before = kind_at(dir / c.in_the_way);
    const fs::perms mode_before = fs::symlink_status(dir / c.in_the_way).permissions();

    const auto result = run_program(c.program, c.arguments, dir.path(), options);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status)
        << "(-1 is a run killed after " << time_limit.count() << " ms)";

    names after = before;
    after.insert(c.made.begin(), c.made.end());
    EXPECT_EQ(files_in(dir.path()), after);
    EXPECT_EQ(kind_at(dir / c.in_the_way), kind_before);
    EXPECT_EQ(fs::symlink_status(dir / c.in_the_way).permissions(), mode_before);
    const auto expect_kept = [&](const std::string& name, const bytes& contents) {
        if (fs::is_regular_file(fs::symlink_status(dir / name))) {
            EXPECT_TRUE(holds(dir / name, contents));
        }
    };
    expect_kept("GAME.NES", given.rom);
    expect_kept("1.PCX", given.picture);
    expect_kept("BACKUP.NES", c.made.contains("BACKUP.NES") ? given.rom : given.old_backup);
    expect_devices_intact();
}

TEST(files_in_the_way, are_refused_at_once_and_left_as_they_were) {
    const setting given;
    for (const refusal& c : refusals(given)) {
        if (c.as == runner::invoker && !(c.posix_only && under_emulator())) {
            check(c, given, std::nullopt);
        }
    }
}

// Root's run of the cases above holds the protection against a process that could write
// the file anyway; an ordinary user's holds it where the system itself refuses the write.
TEST(files_in_the_way, write_protection_holds_for_an_ordinary_user) {
    if (under_windows_runner()) {
        GTEST_SKIP() << "wine's prefix is of the user who made it; another cannot run wine there";
    }
    std::optional<user_ids> user;
    if (geteuid() == 0) {
        user = ordinary_user();
        if (!user) {
            GTEST_SKIP() << "there is no user \"nobody\" to run the programs as";
        }
        const scratch_directory probe;
        give_to(probe.path(), *user);
        run_options options;
        options.time_limit = time_limit;
        options.user = user;
        const auto result = run_program(tileput_program(), {}, probe.path(), options);
        if (result.status != status_cannot_open) {
            GTEST_SKIP() << "\"nobody\" cannot run " << tileput_program() << " here (status "
                         << result.status
                         << ": 126 cannot switch to the user, 127 cannot start it)";
        }
    }
    // Otherwise the tests run as an ordinary user already.
    const setting given;
    for (const refusal& c : refusals(given)) {
        if (c.as == runner::ordinary_user) {
            check(c, given, user);
        }
    }
}

// --- What every program that writes a file meets ----------------------------------------

// A run in a directory of its own: what it printed, its status, and every file it left.
struct run_record {
    program_result result;
    std::map<std::string, bytes> files;
};

std::map<std::string, bytes> files_with_bytes(const fs::path& directory) {
    std::map<std::string, bytes> files;
    for (const std::string& name : files_in(directory)) {
        files[name] = read_file(directory / name);
    }
    return files;
}

// The files every run below starts with: an image, its pictures, one of which changes its
// page, an edited image and a patch from one to the other.
struct written_setting {
    bytes rom = complete_rom(1, 1);
    bytes edited = complete_rom(1, 1, 2);
    bytes picture = grabbed_picture(complete_rom(1, 1, 3), 1);
};

void prepare_written(const fs::path& dir, const written_setting& given) {
    write_file(dir / "GAME.NES", given.rom);
    write_file(dir / "EDITED.NES", given.edited);
    grab_pictures(dir, given.rom);
    write_file(dir / "1.PCX", given.picture);
    const auto made =
        run_program(tilepatch_program(), {"GAME.NES", "EDITED.NES", "GIVEN.bps"}, dir);
    ASSERT_EQ(made.status, 0) << made.out;
}

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A name of 255 bytes, the most that Linux, the BSDs, macOS and Windows take, ending in
// `extension`.
std::string longest_name(const std::string& extension) {
    constexpr std::size_t longest = 255;
    return std::string(longest - extension.size(), 'L') + extension;
}

// Each program once with a short name and once with one of 255 bytes where it reads or
// writes: the same words, status and files, but for the name.
TEST(names, as_long_as_the_system_takes_serve_every_program) {
    if (under_windows_runner()) {
        GTEST_SKIP() << "a Windows path of more than 260 characters needs long paths turned on";
    }
    const written_setting given;
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;  // "*" stands for the name
        std::string short_name;
        std::string extension;
    } cases[] = {
        {"tilegrab's ROM image", tilegrab_program(), {"*"}, "GAME.NES", ".NES"},
        {"tileput's ROM image, replaced", tileput_program(), {"*", "1"}, "GAME.NES", ".NES"},
        {"tilecheck's ROM image, with --fix",
         tilecheck_program(),
         {"*", "--fix"},
         "GAME.NES",
         ".NES"},
        {"tilepatch's original",
         tilepatch_program(),
         {"*", "EDITED.NES", "NEW.ips"},
         "GAME.NES",
         ".NES"},
        {"tilepatch's patch",
         tilepatch_program(),
         {"GAME.NES", "EDITED.NES", "*"},
         "NEW.bps",
         ".bps"},
        {"tilepatch's output",
         tilepatch_program(),
         {"--apply", "GIVEN.bps", "GAME.NES", "*"},
         "OUT.NES",
         ".NES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run_named = [&](const std::string& name) {
            const scratch_directory dir;
            prepare_written(dir.path(), given);
            if (c.short_name == "GAME.NES" && name != c.short_name) {
                fs::rename(dir / "GAME.NES", dir / name);
            }
            std::vector<std::string> arguments = c.arguments;
            std::ranges::replace(arguments, std::string("*"), name);
            run_record record{run_program(c.program, arguments, dir.path()), {}};
            for (auto& [file, contents] : files_with_bytes(dir.path())) {
                record.files[file == name ? c.short_name : file] = std::move(contents);
            }
            return record;
        };
        const std::string long_name = longest_name(c.extension);
        {
            const scratch_directory dir;
            if (pathconf(dir.path().c_str(), _PC_NAME_MAX) < static_cast<long>(long_name.size())) {
                GTEST_SKIP() << "the temporary directory takes no name of 255 bytes";
            }
        }
        const run_record named_short = run_named(c.short_name);
        const run_record named_long = run_named(long_name);
        EXPECT_EQ(named_short.result.status, 0) << named_short.result.out;
        EXPECT_EQ(named_long.result.status, named_short.result.status);
        EXPECT_EQ(replaced_all(named_long.result.out, long_name, c.short_name),
                  named_short.result.out);
        EXPECT_EQ(named_long.result.err, "");
        EXPECT_TRUE(named_long.files == named_short.files);
    }
}

// The flush of the folder after a rename fails: the new file is in place, and the program
// says so, with status 3, after every rename of every program (tilecheck's, in
// tilecheck_test.cpp). The files are those of a run without the failure up to it.
TEST(folder_flush, that_fails_after_the_rename_is_a_failed_write) {
    const folder_flush_failure probe = failing_folder_flush(1);
    if (!probe.why_not.empty()) {
        GTEST_SKIP() << probe.why_not;
    }
    const std::string not_flushed =
        ": Input/output error (the new file is in place, but the folder could not be flushed "
        "to disk)";
    const written_setting given;
    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> arguments;
        int nth;                 // the flush that fails
        std::string failing_at;  // the text after which the run fails
        std::string written;     // the file whose folder is not flushed
        std::string ending;      // what follows the reason
        names as_they_were;      // the files that a run without the failure writes later
    } cases[] = {
        {"tileput's backup",
         tileput_program(),
         {"GAME.NES", "1"},
         1,
         "Backing up ROM to BACKUP.NES\n",
         "BACKUP.NES",
         "",
         {"GAME.NES"}},
        {"tileput's ROM image",
         tileput_program(),
         {"GAME.NES", "1"},
         2,
         "Now writing GAME.NES...",
         "GAME.NES",
         "",
         {}},
        {"tilepatch's patch",
         tilepatch_program(),
         {"GAME.NES", "EDITED.NES", "NEW.bps"},
         1,
         "Writing NEW.bps...",
         "NEW.bps",
         "\n",
         {}},
        {"tilepatch's output",
         tilepatch_program(),
         {"--apply", "GIVEN.bps", "GAME.NES", "OUT.NES"},
         1,
         "Writing OUT.NES...",
         "OUT.NES",
         "\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory plain;
        prepare_written(plain.path(), given);
        const std::map<std::string, bytes> before = files_with_bytes(plain.path());
        const auto reference = run_program(c.program, c.arguments, plain.path());
        ASSERT_EQ(reference.status, 0) << reference.out;
        const std::size_t cut = reference.out.find(c.failing_at);
        ASSERT_NE(cut, std::string::npos) << reference.out;

        const scratch_directory dir;
        prepare_written(dir.path(), given);
        run_options options;
        options.environment = failing_folder_flush(c.nth).environment;
        const auto result = run_program(c.program, c.arguments, dir.path(), options);
        EXPECT_EQ(result.out, reference.out.substr(0, cut + c.failing_at.size()) +
                                  "Failed!\nCouldn't write file: " + c.written + not_flushed +
                                  c.ending);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, status_file_error);
        std::map<std::string, bytes> expected = files_with_bytes(plain.path());
        for (const std::string& name : c.as_they_were) {
            expected[name] = before.at(name);
        }
        EXPECT_TRUE(files_with_bytes(dir.path()) == expected);
    }
}

// A file system that cannot flush a directory has nothing to lose by the skipped flush.
TEST(folder_flush, that_the_file_system_cannot_make_is_no_failure) {
    for (const int error : {EINVAL, ENOTSUP}) {
        SCOPED_TRACE(error);
        const folder_flush_failure cannot = failing_folder_flush(1, error);
        if (!cannot.why_not.empty()) {
            GTEST_SKIP() << cannot.why_not;
        }
        const written_setting given;
        const scratch_directory dir;
        write_file(dir / "GAME.NES", given.rom);
        write_file(dir / "1.PCX", given.picture);
        run_options options;
        options.environment = cannot.environment;
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path(), options);
        EXPECT_EQ(result.out.substr(result.out.size() - 5), "Done!");
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(holds(dir / "BACKUP.NES", given.rom));
    }
}

// BACKUP.NES, new or replaced, is as private as the ROM image, but always its owner's to
// replace: a write-protected image must not give a backup that blocks every later run.
TEST(backup, takes_the_rom_image_s_permission_bits_with_its_owner_s_write_bit) {
    if (under_windows_runner()) {
        GTEST_SKIP() << "the Windows build keeps no permission bits";
    }
    const std::optional<user_ids> owner = ordinary_user();
    const struct {
        const char* name;
        fs::perms image;
        std::optional<fs::perms> old_backup;
        fs::perms expected;
        int status;  // a write-protected image is backed up, then refused
    } cases[] = {
        {"0640 image", fs::perms(0640), std::nullopt, fs::perms(0640), 0},
        {"0444 image", fs::perms(0444), std::nullopt, fs::perms(0644), status_file_error},
        {"0600 image over a 0666 backup", fs::perms(0600), fs::perms(0666), fs::perms(0600), 0},
        {"0400 image over a 0644 backup", fs::perms(0400), fs::perms(0644), fs::perms(0600),
         status_file_error},
        {"0755 image", fs::perms(0755), std::nullopt, fs::perms(0755), 0},
    };
    const written_setting given;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        write_file(dir / "GAME.NES", given.rom);
        write_file(dir / "1.PCX", given.picture);
        if (c.old_backup) {
            write_file(dir / "BACKUP.NES", bytes(100, 0xAA));
            fs::permissions(dir / "BACKUP.NES", *c.old_backup);
        }
        fs::permissions(dir / "GAME.NES", c.image);
        // Root gives the backup the image's owner as well.
        if (owner) {
            ASSERT_EQ(chown((dir / "GAME.NES").c_str(), owner->user, owner->group), 0);
        }
        const auto result = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
        EXPECT_EQ(result.status, c.status) << result.out;
        EXPECT_TRUE(holds(dir / "BACKUP.NES", given.rom));
        EXPECT_EQ(fs::status(dir / "BACKUP.NES").permissions(), c.expected);
        struct stat info {};
        ASSERT_EQ(stat((dir / "BACKUP.NES").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, owner ? owner->user : geteuid());

        // Once the image may be written, the next run replaces that backup.
        fs::permissions(dir / "GAME.NES", fs::perms::owner_write, fs::perm_options::add);
        const auto again = run_program(tileput_program(), {"GAME.NES", "1"}, dir.path());
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(fs::status(dir / "BACKUP.NES").permissions(),
                  c.expected | fs::perms::owner_write);
    }
}

}  // namespace
