// The .deb made from this build, unpacked into a scratch root as dpkg would install it:
// it holds the programs, their manual pages and the README, and the installed programs
// run as the built ones do.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/rom_images.hpp"
#include "program_runner.hpp"

namespace fs = std::filesystem;

namespace {

// Set-up runs CPack and dpkg-deb once for the whole suite, and the tests then share the unpacked
// tree through the static work_ and deb_. root() and field() dereference work_, so they work only
// between SetUpTestSuite and TearDownTestSuite.
class installed_package : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<scratch_directory>();
        const program_result packed = run_program(
            CPACK_PROGRAM, {"-G", "DEB", "--config", CPACK_CONFIG, "-B", work_->path().string()},
            work_->path());
        ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
        // The package's file name is not assumed: the extension picks it out. The scan does not
        // descend into subdirectories, and if several .deb files lay here, the last one visited
        // would be taken.
        for (const fs::directory_entry& entry : fs::directory_iterator(work_->path())) {
            if (entry.path().extension() == ".deb") {
                deb_ = entry.path();
            }
        }
        ASSERT_FALSE(deb_.empty()) << packed.out;
        // dpkg-deb -x only extracts the files: it runs no maintainer scripts and registers nothing
        // with the system.
        const program_result unpacked =
            run_program(DPKG_DEB_PROGRAM, {"-x", deb_.string(), root().string()}, work_->path());
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    }
    static void TearDownTestSuite() { work_.reset(); }

    static fs::path root() { return work_->path() / "root"; }
    // For a single named field dpkg-deb prints just the value and a newline, hence the "\n" in the
    // expected strings.
    static std::string field(const std::string& name) {
        return run_program(DPKG_DEB_PROGRAM, {"--field", deb_.string(), name}, work_->path()).out;
    }

    static std::unique_ptr<scratch_directory> work_;
    static fs::path deb_;
};

std::unique_ptr<scratch_directory> installed_package::work_;
fs::path installed_package::deb_;

TEST_F(installed_package, is_named_and_described) {
    EXPECT_EQ(field("Package"), "tiles\n");
    EXPECT_EQ(field("Version"), "1.0\n");
    EXPECT_EQ(field("Section"), "graphics\n");
}

TEST_F(installed_package, puts_every_file_in_its_usual_place) {
    for (const char* program : {"tilegrab", "tileput", "tilecheck", "tilepatch", "tilefind"}) {
        SCOPED_TRACE(program);
        const std::string page = std::string(program) + ".1";
        EXPECT_TRUE(fs::is_regular_file(root() / "usr/bin" / program));
        EXPECT_EQ(read_file(root() / "usr/share/man/man1" / page),
                  read_file(fs::path(SOURCE_DIR) / "man" / page));
    }
    EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/doc/tiles/README.md"));
}

// Keyed by file name, so comparing two directories does not depend on the order in which they list
// their entries.
std::map<std::string, std::vector<std::uint8_t>> files_in(const fs::path& directory) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

TEST_F(installed_package, programs_run_as_the_built_ones) {
    struct run {
        std::string installed;
        std::string built;
        std::vector<std::string> arguments;
    };
    const std::vector<run> runs{
        {"usr/bin/tilegrab", BUILT_TILEGRAB, {"GAME.NES"}},
        {"usr/bin/tileput", BUILT_TILEPUT, {"GAME.NES", "5"}},
        {"usr/bin/tilecheck", BUILT_TILECHECK, {"GAME.NES"}},
        {"usr/bin/tilepatch", BUILT_TILEPATCH, {"BACKUP.NES", "GAME.NES", "GAME.BPS"}},
        {"usr/bin/tilefind", BUILT_TILEFIND, {"GAME.NES", "PPU.BIN"}},
    };
    const scratch_directory installed_directory;
    const scratch_directory built_directory;
    const std::vector<std::uint8_t> game = model::complete_rom(2, 1);
    // Its CHR page as the dump of the PPU's pattern tables: every tile found.
    const auto chr = game.end() - static_cast<std::ptrdiff_t>(model::chr_unit);
    for (const scratch_directory* directory : {&installed_directory, &built_directory}) {
        write_file(*directory / "GAME.NES", game);
        write_file(*directory / "PPU.BIN", std::vector<std::uint8_t>(chr, game.end()));
    }
    for (const run& each : runs) {
        SCOPED_TRACE(each.installed);
        const program_result installed = run_program((root() / each.installed).string(),
                                                     each.arguments, installed_directory.path());
        const program_result built =
            run_program(each.built, each.arguments, built_directory.path());
        EXPECT_EQ(installed.status, 0);
        EXPECT_EQ(installed.status, built.status);
        EXPECT_EQ(installed.out, built.out);
        EXPECT_TRUE(files_in(installed_directory.path()) == files_in(built_directory.path()));
    }
    // The image, its backup, 5 pictures, the patch and the dump.
    EXPECT_EQ(files_in(installed_directory.path()).size(), 9U);
}

}  // namespace
