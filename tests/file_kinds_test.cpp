// The three built programs meeting names that lead to no regular file (a directory, a
// pipe, a socket, a device) where they read or write one, and write-protected files where
// tileput replaces one: each is refused at once with the program's own message and
// status, and left as it was, whoever runs the program.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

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

struct file_kind {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool posix_only = true;
};

const std::vector<file_kind>& kinds_in_the_way() {
    static const std::vector<file_kind> kinds = {
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"a FIFO", make_fifo},
        {"a UNIX socket", make_socket},
        {"a link to /dev/zero",
         [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"a link to /dev/null",
         [](const fs::path& path) { fs::create_symlink("/dev/null", path); }},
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
            cases.push_back({std::string(kind.name) + " as " + place.where, place.program,
                             place.arguments, place.in_the_way,
                             [in_the_way, make = kind.make](const fs::path& dir) {
                                 fs::remove(dir / in_the_way);
                                 make(dir / in_the_way);
                             },
                             place.out, place.status, place.made, runner::invoker,
                             kind.posix_only});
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
                         tileput_at_rewrite,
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
                         tileput_at_backup,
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

}  // namespace
