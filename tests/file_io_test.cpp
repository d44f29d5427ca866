// The file module on its own: what a name leads to, the files it refuses to open or
// replace and the words it gives for each failure, the mode of the files it makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_io/file_io.hpp"
#include "file_io/file_io_system.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

constexpr const char* no_such_file = "No such file or directory";
constexpr const char* permission_denied = "Permission denied";
constexpr const char* is_a_directory = "Is a directory";
constexpr const char* not_a_regular_file = "No such device or address";
constexpr const char* ended_early = "The file ended early";

const bytes old_contents = {1, 2, 3, 4, 5};
const bytes new_contents = {9, 8, 7};

// A FIFO the test holds open at both ends, so that a fault that opens it fails the test
// rather than waiting for a partner (the end-to-end tests meet one nobody holds).
class held_fifo {
  public:
    explicit held_fifo(const fs::path& path) {
        make_fifo(path);
        fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    }
    held_fifo(const held_fifo&) = delete;
    held_fifo& operator=(const held_fifo&) = delete;
    ~held_fifo() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

  private:
    int fd_ = -1;
};

// The umask for the life of the object.
class umask_set {
  public:
    explicit umask_set(mode_t mask) : old_(umask(mask)) {}
    umask_set(const umask_set&) = delete;
    umask_set& operator=(const umask_set&) = delete;
    ~umask_set() { umask(old_); }

  private:
    mode_t old_;
};

fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions();
}

// A directory with one of each kind of thing a name can lead to.
struct every_kind : testing::Test {
    const scratch_directory dir;
    std::optional<held_fifo> fifo;

    void SetUp() override {
        write_file(dir / "FILE", old_contents);
        fs::create_directory(dir / "DIR");
        fifo.emplace(dir / "FIFO");
        make_socket(dir / "SOCKET");
        fs::create_symlink("/dev/null", dir / "NULL");
        fs::create_symlink("FILE", dir / "TO_FILE");
        fs::create_symlink("DIR", dir / "TO_DIR");
        fs::create_symlink("NOWHERE", dir / "DANGLING");
        fs::create_symlink("LOOP", dir / "LOOP");
    }

    [[nodiscard]] std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(every_kind, kind_of_follows_links_and_opens_nothing) {
    const struct {
        const char* name;
        path_kind expected;
    } cases[] = {
        {"FILE", path_kind::regular},        {"DIR", path_kind::directory},
        {"FIFO", path_kind::other},          {"SOCKET", path_kind::other},
        {"NULL", path_kind::other},          {"TO_FILE", path_kind::regular},
        {"TO_DIR", path_kind::directory},    {"DANGLING", path_kind::missing},
        {"NOWHERE", path_kind::missing},     {"FILE/INSIDE", path_kind::missing},
        {"DIR/NOWHERE", path_kind::missing}, {"LOOP", path_kind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kind_of(at(c.name)), c.expected);
    }
    EXPECT_EQ(kind_of(""), path_kind::missing);
}

TEST_F(every_kind, opens_only_regular_files_and_says_why_not) {
    const struct {
        const char* name;
        bool writing;
        const char* text;
    } cases[] = {
        {"NOWHERE", false, no_such_file},      {"DANGLING", false, no_such_file},
        {"DIR", false, is_a_directory},        {"FIFO", false, not_a_regular_file},
        {"SOCKET", false, not_a_regular_file}, {"NULL", false, not_a_regular_file},
        {"DIR", true, is_a_directory},         {"TO_DIR", true, is_a_directory},
        {"FIFO", true, not_a_regular_file},    {"SOCKET", true, not_a_regular_file},
        {"NULL", true, not_a_regular_file},    {"DIR/NOWHERE/NEW", true, no_such_file},
    };
    const std::set<std::string> before = files_in(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.writing ? " for writing" : " for reading"));
        const unique_file file =
            c.writing ? open_for_writing(at(c.name)) : open_for_reading(at(c.name));
        EXPECT_FALSE(file);
        EXPECT_EQ(file_error_text(), c.text);
    }
    EXPECT_EQ(files_in(dir.path()), before);
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
    EXPECT_TRUE(fs::is_socket(dir / "SOCKET"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(every_kind, replace_file_refuses_what_is_not_a_regular_file) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"DIR", is_a_directory},      {"TO_DIR", is_a_directory},
        {"FIFO", not_a_regular_file}, {"SOCKET", not_a_regular_file},
        {"NULL", not_a_regular_file}, {"DIR/NOWHERE/NEW", no_such_file},
    };
    const std::set<std::string> before = files_in(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replace_file(at(c.name), new_contents), replace_result::failed);
        EXPECT_EQ(file_error_text(), c.text);
    }
    EXPECT_EQ(files_in(dir.path()), before);
    EXPECT_TRUE(fs::is_empty(dir / "DIR"));
    EXPECT_TRUE(fs::is_fifo(dir / "FIFO"));
    EXPECT_TRUE(fs::is_socket(dir / "SOCKET"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Whoever runs the test: root may write to any file, and is refused all the same, by a
// replacement (with or without a model to take the mode of) and by a write in place.
TEST(replace_file, refuses_a_file_its_owner_may_not_write) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> refused;
    } ways[] = {
        {"replace_file",
         [](const fs::path& path) {
             return replace_file(path.string(), new_contents) == replace_result::failed;
         }},
        {"replace_file after a model",
         [](const fs::path& path) {
             const fs::path model = path.parent_path() / "MODEL";
             return replace_file(path.string(), new_contents, model.string()) ==
                    replace_result::failed;
         }},
        {"open_for_writing", [](const fs::path& path) { return !open_for_writing(path.string()); }},
    };
    for (const auto& way : ways) {
        for (const fs::perms mode :
             {fs::perms(0444), fs::perms(0400), fs::perms(0077), fs::perms(0000)}) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(static_cast<int>(mode)));
            const scratch_directory dir;
            write_file(dir / "ROM", old_contents);
            write_file(dir / "MODEL", old_contents);
            fs::permissions(dir / "ROM", mode);
            const std::set<std::string> before = files_in(dir.path());
            EXPECT_TRUE(way.refused(dir / "ROM"));
            EXPECT_EQ(file_error_text(), permission_denied);
            fs::permissions(dir / "ROM", fs::perms::owner_read, fs::perm_options::add);
            EXPECT_TRUE(holds(dir / "ROM", old_contents));
            EXPECT_EQ(mode_of(dir / "ROM"), mode | fs::perms::owner_read);
            EXPECT_EQ(files_in(dir.path()), before);
        }
    }
}

// Names as long as the folder takes: the temporary file's name is cut to fit, and none is
// left behind.
TEST(replace_file, takes_a_name_as_long_as_the_folder_takes) {
    const scratch_directory dir;
    const long room = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(room, 8);
    std::string ascii(static_cast<std::size_t>(room), 'N');
    // Two-byte characters, so that the cut falls inside one of them.
    std::string wide;
    while (wide.size() + 2 <= static_cast<std::size_t>(room)) {
        wide += "\xC3\xA9";
    }
    for (const std::string& name :
         {ascii, wide, std::string(ascii.size() - 7, 'S'), std::string(ascii.size() - 8, 'F')}) {
        SCOPED_TRACE(name.size());
        const std::string path = (dir / name).string();
        EXPECT_EQ(replace_file(path, old_contents), replace_result::replaced);
        EXPECT_EQ(replace_file(path, new_contents), replace_result::replaced);
        EXPECT_TRUE(holds(dir / name, new_contents));
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{name});
        const unique_file rewritten = open_for_writing(path);
        EXPECT_TRUE(rewritten);
        fs::remove(dir / name);
    }
}

// The part of the name the temporary file's name keeps ends where a character does.
TEST(replace_file, cuts_the_temporary_file_s_name_between_characters) {
    using file_io_system::name_within;
    EXPECT_EQ(name_within(std::string("GAME.NES"), 8), "GAME.NES");
    EXPECT_EQ(name_within(std::string("GAME.NES"), 4), "GAME");
    EXPECT_EQ(name_within(std::string("GAME.NES"), 0), "");
    EXPECT_EQ(name_within(std::string("ab\xC3\xA9"), 3), "ab");
    EXPECT_EQ(name_within(std::string("ab\xE2\x82\xAC!"), 4), "ab");
    EXPECT_EQ(name_within(std::string("ab\xE2\x82\xAC!"), 5), "ab\xE2\x82\xAC");
    EXPECT_EQ(name_within(std::wstring(L"ab\xD83D\xDE00"), 3), L"ab");
    EXPECT_EQ(name_within(std::wstring(L"ab\xD83D\xDE00"), 4), L"ab\xD83D\xDE00");
    EXPECT_EQ(name_within(std::wstring(L"abc"), 2), L"ab");
}

TEST(replace_file, gives_a_full_disk_as_the_cause_after_cleaning_up) {
    const scratch_directory dir;
    const small_disk disk(dir / "disk", std::uint64_t{64} * 1024);
    if (!disk.why_not().empty()) {
        GTEST_SKIP() << disk.why_not();
    }
    const bytes too_big(std::size_t{1} << 20, 0x55);
    write_file(dir / "disk" / "ROM", old_contents);
    EXPECT_EQ(replace_file((dir / "disk" / "ROM").string(), too_big), replace_result::failed);
    EXPECT_EQ(file_error_text(), "No space left on device");
    EXPECT_TRUE(holds(dir / "disk" / "ROM", old_contents));
    EXPECT_EQ(files_in(dir / "disk"), std::set<std::string>{"ROM"});

    unique_file out = open_for_writing((dir / "disk" / "NEW").string());
    ASSERT_TRUE(out);
    const int write_failed = write_block(out.get(), too_big);
    const int close_failed = close_file(out);
    EXPECT_NE(write_failed + close_failed, 0);
    EXPECT_EQ(file_error_text(), "No space left on device");
}

// A picture's original kept beside it, and a ROM image's backup, must be as private as the
// file they copy; and a copy of a write-protected file may be replaced by the next copy.
TEST(replace_file, file_takes_the_mode_of_its_model_writable_by_its_owner) {
    const umask_set mask(022);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        fs::perms expected;
    } cases[] = {
        {"model 0600", [](const fs::path& dir) { fs::permissions(dir / "MODEL", fs::perms(0600)); },
         fs::perms(0600)},
        {"model 0750", [](const fs::path& dir) { fs::permissions(dir / "MODEL", fs::perms(0750)); },
         fs::perms(0750)},
        // The set-id and sticky bits are no permission to copy.
        {"model 04755",
         [](const fs::path& dir) { fs::permissions(dir / "MODEL", fs::perms(04755)); },
         fs::perms(0755)},
        {"model through a link",
         [](const fs::path& dir) {
             fs::permissions(dir / "MODEL", fs::perms(0600));
             fs::rename(dir / "MODEL", dir / "REAL");
             fs::create_symlink("REAL", dir / "MODEL");
         },
         fs::perms(0600)},
        {"model 0444", [](const fs::path& dir) { fs::permissions(dir / "MODEL", fs::perms(0444)); },
         fs::perms(0644)},
        {"model 0400", [](const fs::path& dir) { fs::permissions(dir / "MODEL", fs::perms(0400)); },
         fs::perms(0600)},
        {"no model: a new file's mode", [](const fs::path& dir) { fs::remove(dir / "MODEL"); },
         fs::perms(0644)},
        {"an existing file takes the model's mode",
         [](const fs::path& dir) {
             fs::permissions(dir / "MODEL", fs::perms(0440));
             write_file(dir / "NEW", old_contents);
             fs::permissions(dir / "NEW", fs::perms(0666));
         },
         fs::perms(0640)},
        {"no model: an existing file keeps its own mode",
         [](const fs::path& dir) {
             fs::remove(dir / "MODEL");
             write_file(dir / "NEW", old_contents);
             fs::permissions(dir / "NEW", fs::perms(0604));
         },
         fs::perms(0604)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const scratch_directory dir;
        write_file(dir / "MODEL", old_contents);
        c.prepare(dir.path());
        EXPECT_EQ(replace_file((dir / "NEW").string(), new_contents, (dir / "MODEL").string()),
                  replace_result::replaced);
        EXPECT_TRUE(holds(dir / "NEW", new_contents));
        EXPECT_EQ(mode_of(dir / "NEW"), c.expected);
    }
}

TEST(replace_file, new_file_takes_the_owner_of_its_model_when_run_as_root) {
    const std::optional<user_ids> other = ordinary_user();
    if (!other) {
        GTEST_SKIP() << "only root may give a file away";
    }
    const scratch_directory dir;
    write_file(dir / "MODEL", old_contents);
    ASSERT_EQ(chown((dir / "MODEL").c_str(), other->user, other->group), 0);
    EXPECT_EQ(replace_file((dir / "NEW").string(), new_contents, (dir / "MODEL").string()),
              replace_result::replaced);
    struct stat info {};
    ASSERT_EQ(stat((dir / "NEW").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, other->user);
    EXPECT_EQ(info.st_gid, other->group);
}

// Made as fopen makes it, and emptied only once it is known to be a regular file; a new
// file that the umask makes write-protected is its maker's to write all the same.
TEST(open_for_writing, new_file_gets_the_mode_fopen_gives_and_an_old_one_is_emptied) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{0222}}) {
        SCOPED_TRACE(mask);
        const umask_set set(mask);
        const scratch_directory dir;
        unique_file made = open_for_writing((dir / "NEW").string());
        ASSERT_TRUE(made);
        EXPECT_EQ(write_block(made.get(), new_contents), 0);
        EXPECT_EQ(close_file(made), 0);
        EXPECT_TRUE(holds(dir / "NEW", new_contents));
        EXPECT_EQ(mode_of(dir / "NEW"), fs::perms(0666 & ~mask));

        write_file(dir / "OLD", old_contents);
        fs::permissions(dir / "OLD", fs::perms(0640));
        unique_file old = open_for_writing((dir / "OLD").string());
        ASSERT_TRUE(old);
        EXPECT_EQ(write_block(old.get(), new_contents), 0);
        EXPECT_EQ(close_file(old), 0);
        EXPECT_TRUE(holds(dir / "OLD", new_contents));
        EXPECT_EQ(mode_of(dir / "OLD"), fs::perms(0640));
    }
}

TEST(read_block, a_file_that_ends_first_says_so) {
    const scratch_directory dir;
    write_file(dir / "SHORT", old_contents);
    unique_file in = open_for_reading((dir / "SHORT").string());
    ASSERT_TRUE(in);
    bytes block(old_contents.size() + 1);
    EXPECT_EQ(read_block(in.get(), block), 1);
    EXPECT_EQ(file_error_text(), ended_early);
}

// Each thread has a cause of its own, as errno is; none before the first failure.
TEST(file_error_text, is_empty_before_any_failure) {
    static_cast<void>(open_for_reading("/nonexistent/NOWHERE"));
    ASSERT_EQ(file_error_text(), no_such_file);
    std::string fresh = "unset";
    std::thread([&] { fresh = file_error_text(); }).join();
    EXPECT_EQ(fresh, "");
}

}  // namespace
