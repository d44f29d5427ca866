#include "rom_map.hpp"

#include <string>

#include "page_map/tile_list.hpp"

namespace {

// What a page can hold, as bits.
enum kind : unsigned {
    trainer = 1U,
    program = 2U,
    character = 4U,
    beyond = 8U,
};

struct byte_range {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;  // one past the last byte

    [[nodiscard]] bool meets(byte_range other) const {
        return other.begin < other.end && begin < other.end && other.begin < end;
    }
};

struct kind_names {
    const char* trainer_name;
    const char* program_name;
    const char* character_name;
    const char* beyond_name;
};

constexpr kind_names long_names = {"the trainer", "program data (PRG)", "character data (CHR)",
                                   "data beyond what the header announces"};
constexpr kind_names short_names = {"trainer", "PRG", "CHR", "beyond"};

// "a", "a and b", "a, b and c".
std::string kinds_text(unsigned kinds, const kind_names& words = long_names) {
    std::vector<std::string> names;
    const auto add = [&](unsigned bit, const char* name) {
        if ((kinds & bit) != 0) {
            names.emplace_back(name);
        }
    };
    add(trainer, words.trainer_name);
    add(program, words.program_name);
    add(character, words.character_name);
    add(beyond, words.beyond_name);
    return listed(names);
}

// Where the trainer, the PRG and the CHR data lie in the file, as the header says.
struct data_ranges {
    byte_range trainer_bytes;
    byte_range program_bytes;
    byte_range character_bytes;
    byte_range beyond_bytes;
};

data_ranges ranges_of(bool has_trainer, const header_values& header) {
    data_ranges ranges;
    ranges.trainer_bytes = {header_size, header_size + (has_trainer ? trainer_size : 0)};
    ranges.program_bytes = {ranges.trainer_bytes.end, ranges.trainer_bytes.end + header.prgsize};
    ranges.character_bytes = {ranges.program_bytes.end, ranges.program_bytes.end + header.chrsize};
    ranges.beyond_bytes = {ranges.character_bytes.end, UINT64_MAX};
    return ranges;
}

unsigned kinds_of_page(std::uint32_t n, const data_ranges& ranges) {
    const std::uint64_t start = page_offset(n);
    const byte_range page{start, start + page_size};
    unsigned kinds = 0;
    kinds |= page.meets(ranges.trainer_bytes) ? trainer : 0U;
    kinds |= page.meets(ranges.program_bytes) ? program : 0U;
    kinds |= page.meets(ranges.character_bytes) ? character : 0U;
    kinds |= page.meets(ranges.beyond_bytes) ? beyond : 0U;
    return kinds;
}

// One line for each run of pages that hold the same kinds of data.
void add_page_lines(std::uint32_t pages, const data_ranges& ranges, bool png,
                    std::vector<std::string>& lines) {
    std::uint32_t first = 1;
    while (first <= pages) {
        const unsigned kinds = kinds_of_page(first, ranges);
        std::uint32_t last = first;
        while (last < pages && kinds_of_page(last + 1, ranges) == kinds) {
            ++last;
        }
        lines.push_back((first == last ? "Picture " : "Pictures ") +
                        pictures_text(first, last, png) + ": " + kinds_text(kinds) + "\n");
        first = last + 1;
    }
}

}  // namespace

std::vector<std::string> rom_map_lines(std::span<const std::uint8_t> file_buffer,
                                       const header_values& header, bool png) {
    const bool trainer_announced = has_trainer(file_buffer);
    const std::uint64_t size = file_buffer.size();
    const std::uint32_t pages = page_count(size);
    std::vector<std::string> lines;
    add_page_lines(pages, ranges_of(trainer_announced, header), png, lines);
    if (header.chrmul == 0) {
        lines.emplace_back(
            "CHR count 0: the game keeps its tiles in RAM, drawn there from the program pages\n");
    }
    if (trainer_announced) {
        lines.emplace_back(
            "Trainer: 512 bytes before the PRG data; pages count from byte 16, so each picture "
            "begins 512 bytes (one row of tiles) before the game's own page\n");
    }
    if (const std::size_t rest = part_page(file_buffer).size(); rest != 0) {
        lines.push_back("Part-page: the last " + std::to_string(rest) + " bytes, after page " +
                        std::to_string(pages) +
                        ", are in no picture; tileput leaves them as they are\n");
    }
    return lines;
}

std::string page_kinds_text(std::span<const std::uint8_t> file_buffer, const header_values& header,
                            std::uint32_t n) {
    return kinds_text(kinds_of_page(n, ranges_of(has_trainer(file_buffer), header)), short_names);
}

std::string pictures_text(std::uint32_t first, std::uint32_t last, bool png) {
    if (first == last) {
        return picture_name(first, png);
    }
    return picture_name(first, png) + (last == first + 1 ? " and " : " to ") +
           picture_name(last, png);
}

std::span<const std::uint8_t> part_page(std::span<const std::uint8_t> file_buffer) {
    const std::size_t behind =
        file_buffer.size() > header_size ? file_buffer.size() - header_size : 0;
    return file_buffer.last(behind % page_size);
}
