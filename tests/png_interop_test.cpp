// tilegrab's PNG pictures as Pillow, GraphicsMagick, ImageMagick, netpbm and GIMP read
// them, and every form those tools save them in, packed by tileput --png into the bytes
// the PCX route gives; a line drawn as the README tells packed as drawn, an antialiased
// one refused.
// tests/interop/png_forms.sh holds the tools' commands.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/constants.hpp"
#include "model/png_file.hpp"
#include "model/rom_images.hpp"
#include "model/tile_sheet.hpp"
#include "program_runner.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace model;

const fs::path drivers = PNG_INTEROP_DRIVERS;
const fs::path sample_rom = PNG_INTEROP_SAMPLE_ROM;
const std::string rom_name = "GAME.NES";
const std::string greys = "#000000,#555555,#AAAAAA,#FFFFFF";

struct tool {
    std::string name;
    std::string probe;      // a shell command that fails without the tool
    std::string read_info;  // what it says of tilegrab's picture
};

struct source {
    const char* name;
    bytes image;
    int page;  // the picture the tool saves anew
};

std::vector<source> sources() {
    return {{"sample", read_file(sample_rom), 5}, {"busy page", complete_rom(1, 1, 9), 1}};
}

bool shell(const std::string& command, const fs::path& directory) {
    return run_program("/bin/sh", {"-c", command}, directory).status == 0;
}

// The tool's forms of `picture` and what it read of it, in `out`.
bool save_forms(const tool& t, const fs::path& picture, const fs::path& out) {
    return shell("bash '" + (drivers / "png_forms.sh").string() + "' " + t.name + " '" +
                     picture.string() + "' '" + out.string() + "'",
                 out);
}

// The pictures of every page, as PNG, of `image` in `directory`, in `options`' colours.
void grab_png(const bytes& image, const fs::path& directory,
              const std::vector<std::string>& options = {}) {
    write_file(directory / rom_name, image);
    std::vector<std::string> arguments{rom_name, "--png"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const program_result grabbed = run_program(tilegrab_program(), arguments, directory);
    ASSERT_EQ(grabbed.status, 0) << grabbed.out;
}

// tileput --png of pictures 1 to `page`, `form` in place of the last.
program_result put_form(const source& s, const fs::path& pictures, const fs::path& form,
                        const fs::path& directory, const std::vector<std::string>& options = {}) {
    write_file(directory / rom_name, s.image);
    for (int n = 1; n < s.page; ++n) {
        const std::string name = std::to_string(n) + ".PNG";
        fs::copy_file(pictures / name, directory / name);
    }
    fs::copy_file(form, directory / (std::to_string(s.page) + ".PNG"));
    std::vector<std::string> arguments{rom_name, std::to_string(s.page), "--png"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_program(tileput_program(), arguments, directory);
}

// The image the PCX route packs from tilegrab's pictures of it.
bytes packed_by_pcx(const source& s) {
    const scratch_directory dir;
    write_file(dir / rom_name, s.image);
    EXPECT_EQ(run_program(tilegrab_program(), {rom_name}, dir.path()).status, 0);
    EXPECT_EQ(run_program(tileput_program(), {rom_name, std::to_string(s.page)}, dir.path()).status,
              0);
    return read_file(dir / rom_name);
}

// The words of tileput's refusal of a grey save of the standard four: the first tile-sheet
// pixel, row by row, lighter than black's tolerance.
std::string grey_refusal(const fs::path& grey) {
    const read_png_picture read = read_png(read_file(grey));
    EXPECT_EQ(read.fault, "");
    for (std::size_t y = 0; y < sheet_height; ++y) {
        for (std::size_t x = 0; x < sheet_width; ++x) {
            const unsigned g = read.samples.at(y * width + x);
            if (g > 8) {
                std::array<char, 64> text{};
                std::snprintf(text.data(), text.size(),
                              "Tile $%03zX at %zu,%zu shows #%02X%02X%02X", tile_of(x, y), x, y, g,
                              g, g);
                return std::string(text.data()) + ", none of the four tile colours!";
            }
        }
    }
    return "no pixel but black";
}

// The line that png_forms.sh draws into its drawn*.png forms.
constexpr std::array drawn_line{line{3, 10, 20, 10, 1}};

bool is_drawn(const fs::path& form) {
    return form.stem().string().starts_with("drawn");
}

// A form packs as the PCX route does, a drawn one with its line; a grey save of the four
// and an antialiased line are refused, the image as it was.
void expect_form_packed(const source& s, const fs::path& pictures, const fs::path& form_file,
                        const bytes& by_pcx) {
    const std::string form = form_file.stem().string();
    const scratch_directory dir;
    const program_result put = put_form(s, pictures, form_file, dir.path());
    const bytes packed = read_file(dir / rom_name);
    const std::string failed = "Loading " + std::to_string(s.page) + ".PNG...Failed!\n";
    if (is_drawn(form_file) && form != "drawn-antialiased") {
        EXPECT_EQ(put.status, 0) << put.out;
        EXPECT_TRUE(packed == with_lines(by_pcx, s.page, drawn_line));
        return;
    }
    EXPECT_TRUE(packed == by_pcx);
    if (form == "drawn-antialiased") {
        // Mixed colours in the tile sheet: refused, whichever pixel comes first.
        EXPECT_EQ(put.status, 10);
        EXPECT_NE(put.out.find(failed + "Tile $"), std::string::npos) << put.out;
        EXPECT_TRUE(put.out.ends_with(", none of the four tile colours!")) << put.out;
    } else if (form == "grey") {
        EXPECT_EQ(put.status, 10);
        EXPECT_TRUE(put.out.ends_with(failed + grey_refusal(form_file))) << put.out;
        EXPECT_TRUE(holds(dir / "BACKUP.NES", s.image));
    } else {
        EXPECT_EQ(put.status, 0) << put.out;
    }
}

class png_interop : public testing::TestWithParam<tool> {};

TEST_P(png_interop, reads_the_pictures_and_its_forms_pack_as_the_pcx_route) {
    const tool& t = GetParam();
    if (!shell(t.probe, fs::temp_directory_path())) {
        GTEST_SKIP() << t.name << " is not installed";
    }
    for (const source& s : sources()) {
        SCOPED_TRACE(s.name);
        const scratch_directory pictures;
        grab_png(s.image, pictures.path());
        const fs::path picture = pictures / (std::to_string(s.page) + ".PNG");
        const scratch_directory forms;
        ASSERT_TRUE(save_forms(t, picture, forms.path()));
        // What the tool read: the palette's colour of every value.
        const read_png_picture ours = read_png(read_file(picture));
        ASSERT_EQ(ours.fault, "");
        bytes colours;
        for (const std::uint8_t value : ours.samples) {
            const auto entry = ours.palette.begin() + std::ptrdiff_t{3} * value;
            colours.insert(colours.end(), entry, entry + 3);
        }
        EXPECT_TRUE(read_file(forms / "read.rgb") == colours);
        const bytes info = read_file(forms / "read.info");
        EXPECT_EQ(std::string(info.begin(), info.end()), t.read_info);
        if (fs::exists(forms / "read.values")) {
            EXPECT_TRUE(read_file(forms / "read.values") == ours.samples);
            EXPECT_TRUE(read_file(forms / "read.palette") == ours.palette);
        }
        // Each form packs as the PCX route does; a grey save of the four is refused.
        const bytes by_pcx = packed_by_pcx(s);
        EXPECT_TRUE(by_pcx == s.image);
        for (const auto& entry : fs::directory_iterator(forms.path())) {
            if (entry.path().extension() != ".png") {
                continue;
            }
            SCOPED_TRACE(entry.path().stem().string());
            expect_form_packed(s, pictures.path(), entry.path(), by_pcx);
        }
        // Grey where the chosen colours are greys is read by them.
        const scratch_directory grey_pictures;
        grab_png(s.image, grey_pictures.path(), {"--colors", greys});
        const scratch_directory grey_forms;
        const fs::path grey_picture = grey_pictures / (std::to_string(s.page) + ".PNG");
        ASSERT_TRUE(save_forms(t, grey_picture, grey_forms.path()));
        for (const auto& entry : fs::directory_iterator(grey_forms.path())) {
            // A line drawn in blue is no grey.
            if (entry.path().extension() != ".png" || is_drawn(entry.path())) {
                continue;
            }
            SCOPED_TRACE("in greys: " + entry.path().stem().string());
            const scratch_directory dir;
            const program_result put =
                put_form(s, grey_pictures.path(), entry.path(), dir.path(), {"--colors", greys});
            EXPECT_EQ(put.status, 0) << put.out;
            EXPECT_TRUE(read_file(dir / rom_name) == s.image);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    tools, png_interop,
    testing::Values(tool{"pillow", "/usr/bin/python3 -c 'import PIL'", "P 320 200\n"},
                    // gm ends the line once more itself.
                    tool{"graphicsmagick", "test -x /usr/bin/gm", "320 200 Palette\n\n"},
                    tool{"imagemagick", "test -x /usr/bin/convert-im6.q16",
                         "320 200 PseudoClass sRGB \n"},
                    tool{"netpbm", "command -v pngtopnm ppmdraw pnmtopng",
                         "stdin:\tPPM raw, 320 by 200  maxval 255\n"},
                    // Indexed, 256 entries.
                    tool{"gimp", "gimp --version", "2 320 200 256\n"}),
    [](const testing::TestParamInfo<tool>& p) { return p.param.name; });

}  // namespace
