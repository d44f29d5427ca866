// The README's transcripts, run as a user runs them: every "$ " command of its blocks, in
// the order they stand, in one shell, with each command's output compared with the lines
// shown under it. The worked example's setup block runs too, since the commands after it
// need its folder and copies.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* prompt = "$ ";
// Printed between the commands, so that each one's output can be told apart.
constexpr const char* step_marker = "\n@@readme-step@@\n";
// The one block without prompts that runs: it makes the worked example's folder.
constexpr const char* setup_heading = "### A worked example";

struct shown_command {
    std::string command;
    std::string output;  // as the README shows it; empty: not shown, not compared
};

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A command goes on while a quote is open or its line ends in a backslash.
bool continues(const std::string& command) {
    std::size_t quotes = 0;
    for (const char c : command) {
        quotes += c == '\'' ? 1 : 0;
    }
    return quotes % 2 != 0 || (!command.empty() && command.back() == '\\');
}

// The commands of one fenced block and the output shown under each.
void read_transcript(const std::vector<std::string>& block, std::vector<shown_command>& commands) {
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (!starts_with(block[i], prompt)) {
            commands.back().output += block[i] + "\n";
            continue;
        }
        shown_command shown{block[i].substr(2), ""};
        while (continues(shown.command) && i + 1 < block.size()) {
            shown.command += "\n" + block[++i];
        }
        commands.push_back(shown);
    }
}

// Every transcript of the README in order, the worked example's setup lines first where
// they stand.
std::vector<shown_command> readme_commands(const std::vector<std::string>& readme) {
    std::vector<shown_command> commands;
    bool in_setup_section = false;
    bool setup_done = false;
    for (std::size_t i = 0; i < readme.size(); ++i) {
        in_setup_section = in_setup_section || readme[i] == setup_heading;
        if (!starts_with(readme[i], "```")) {
            continue;
        }
        std::vector<std::string> block;
        while (++i < readme.size() && !starts_with(readme[i], "```")) {
            block.push_back(readme[i]);
        }
        if (!block.empty() && starts_with(block.front(), prompt)) {
            read_transcript(block, commands);
        } else if (in_setup_section && !setup_done && readme[i - block.size() - 1] == "```sh") {
            for (const std::string& line : block) {
                commands.push_back({line, ""});
            }
            setup_done = true;
        }
    }
    return commands;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

bool has_tool(const std::string& command) {
    return run_program("/bin/sh", {"-c", command}, fs::current_path()).status == 0;
}

TEST(readme, every_transcript_prints_what_it_shows) {
    if (under_emulator()) {
        GTEST_SKIP() << "the transcripts run the programs by name, in a shell of the host's";
    }
    // Debian's Python, as the README tells, and its ImageMagick.
    if (!has_tool("/usr/bin/python3 -c 'import PIL'") || !has_tool("command -v convert-im6.q16")) {
        GTEST_SKIP()
            << "Debian's python3-pil or imagemagick is missing: tools/test.sh installs them";
    }
    const std::vector<shown_command> commands = readme_commands(lines_of(README_COMMITTED));
    ASSERT_GT(commands.size(), 10U);

    const scratch_directory top;
    fs::create_directory(top / "sample");
    fs::copy_file(SAMPLE_ROM_COMMITTED, top / "sample" / "SAMPLE.NES");
    fs::copy_file(CHR_RAM_SAMPLE_COMMITTED, top / "sample" / "CHRRAM.NES");
    fs::copy_file(CHR_RAM_DUMP_COMMITTED, top / "sample" / "CHRRAM.PPU");
    std::ostringstream script;
    script << "export PATH=" << fs::path(tilegrab_program()).parent_path().string() << ':'
           << fs::path(tilepatch_program()).parent_path().string() << ":/usr/bin:$PATH\n";
    for (const shown_command& shown : commands) {
        script << "printf '" << step_marker << "'\n" << shown.command << "\n";
    }
    script << "printf '" << step_marker << "'\n";
    std::ofstream(top / "readme.sh") << script.str();

    const program_result result = run_program("/bin/sh", {"readme.sh"}, top.path());
    std::vector<std::string> outputs;
    const std::string marker = step_marker;
    std::size_t from = result.out.find(marker);
    while (from != std::string::npos) {
        const std::size_t next = result.out.find(marker, from + marker.size());
        if (next == std::string::npos) {
            break;
        }
        outputs.push_back(result.out.substr(from + marker.size(), next - from - marker.size()));
        from = next;
    }
    ASSERT_EQ(outputs.size(), commands.size()) << result.out << result.err;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!commands[i].output.empty()) {
            EXPECT_EQ(trimmed(outputs[i]), trimmed(commands[i].output)) << commands[i].command;
        }
    }
}

}  // namespace
