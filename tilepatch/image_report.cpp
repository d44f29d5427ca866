#include "image_report.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "page_map/rom_map.hpp"
#include "page_map/tile_list.hpp"

namespace {

constexpr std::size_t tile_bytes = 16;
constexpr std::size_t tiles_per_page = page_size / tile_bytes;
constexpr std::size_t prg_count_at = 4;
constexpr std::size_t chr_count_at = 5;
constexpr std::size_t flags_6_at = 6;
constexpr std::size_t flags_7_at = 7;

std::string counted(std::uint64_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string hex_byte(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "$%02X", unsigned{value});
    return text.data();
}

// A header byte as its name tells it, counts in decimal and the rest in hexadecimal;
// "none" where the image is too short to have it.
std::string header_value(std::span<const std::uint8_t> image, std::size_t at) {
    if (at >= image.size()) {
        return "none";
    }
    return at == prg_count_at || at == chr_count_at ? std::to_string(image[at])
                                                    : hex_byte(image[at]);
}

std::string header_name(std::size_t at) {
    switch (at) {
        case prg_count_at:
            return "PRG count";
        case chr_count_at:
            return "CHR count";
        case flags_6_at:
            return "flags 6";
        case flags_7_at:
            return "flags 7";
        default:
            return "byte " + std::to_string(at);
    }
}

// Prints the header line; gives the number of bytes that differ.
std::size_t print_header(const named_image& original, const named_image& edited) {
    std::string changes;
    std::size_t differ = 0;
    for (std::size_t at = 0; at < header_size; ++at) {
        const bool in_original = at < original.bytes.size();
        const bool in_edited = at < edited.bytes.size();
        if (in_original == in_edited && (!in_original || original.bytes[at] == edited.bytes[at])) {
            continue;
        }
        ++differ;
        changes += (changes.empty() ? ": " : ", ") + header_name(at) + " " +
                   header_value(original.bytes, at) + " -> " + header_value(edited.bytes, at);
    }
    if (differ == 0) {
        std::printf("Header: the same %zu bytes\n", std::min(original.bytes.size(), header_size));
    } else {
        std::printf("Header: %s %s%s\n", counted(differ, "byte").c_str(),
                    differ == 1 ? "differs" : "differ", changes.c_str());
    }
    return differ;
}

std::span<const std::uint8_t> page_of(std::span<const std::uint8_t> image, std::uint32_t n) {
    return image.subspan(header_size + std::size_t{n - 1} * page_size, page_size);
}

std::vector<std::uint16_t> changed_tiles(std::span<const std::uint8_t> before,
                                         std::span<const std::uint8_t> after) {
    std::vector<std::uint16_t> tiles;
    if (std::equal(before.begin(), before.end(), after.begin())) {
        return tiles;
    }
    for (std::size_t t = 0; t < tiles_per_page; ++t) {
        const auto from = static_cast<std::ptrdiff_t>(t * tile_bytes);
        if (!std::equal(before.begin() + from, before.begin() + from + tile_bytes,
                        after.begin() + from)) {
            tiles.push_back(static_cast<std::uint16_t>(t));
        }
    }
    return tiles;
}

struct page_counts {
    std::uint32_t pages = 0;  // that both images have
    std::uint32_t changed = 0;
    std::uint64_t tiles = 0;
    std::uint32_t only_in_one = 0;  // that only the longer image has
    std::string longer;             // its name
};

std::string pages_text(std::uint32_t first, std::uint32_t last) {
    std::string from = std::to_string(first) + ".PCX";
    if (first == last) {
        return from;
    }
    return from + (last == first + 1 ? " and " : " to ") + std::to_string(last) + ".PCX";
}

// The pages past the shorter image, one line for each run of pages of the same kind.
void print_pages_of_one(const named_image& original, std::uint32_t first, std::uint32_t last,
                        bool gone, const std::string& longer) {
    std::uint32_t n = first;
    while (n <= last) {
        const std::string kinds = page_kinds_text(original.bytes, original.header, n);
        std::uint32_t end = n;
        while (end < last && page_kinds_text(original.bytes, original.header, end + 1) == kinds) {
            ++end;
        }
        const std::uint32_t count = end - n + 1;
        std::string words;
        if (count == 1) {
            words = gone ? "gone" : "a new page";
        } else {
            words = std::to_string(count) + (gone ? " pages gone" : " new pages");
        }
        std::printf("%s (%s): %s, only in %s\n", pages_text(n, end).c_str(), kinds.c_str(),
                    words.c_str(), longer.c_str());
        n = end + 1;
    }
}

page_counts print_pages(const named_image& original, const named_image& edited) {
    const std::uint32_t in_original = page_count(original.bytes.size());
    const std::uint32_t in_edited = page_count(edited.bytes.size());
    page_counts counts;
    counts.pages = std::min(in_original, in_edited);
    for (std::uint32_t n = 1; n <= counts.pages; ++n) {
        const std::vector<std::uint16_t> tiles =
            changed_tiles(page_of(original.bytes, n), page_of(edited.bytes, n));
        std::printf("%s (%s): %s\n", pages_text(n, n).c_str(),
                    page_kinds_text(original.bytes, original.header, n).c_str(),
                    tiles_changed_text(tiles).c_str());
        counts.changed += tiles.empty() ? 0U : 1U;
        counts.tiles += tiles.size();
    }
    const bool gone = in_edited < in_original;
    counts.only_in_one = std::max(in_original, in_edited) - counts.pages;
    counts.longer = gone ? original.name : edited.name;
    if (counts.only_in_one != 0) {
        print_pages_of_one(original, counts.pages + 1, counts.pages + counts.only_in_one, gone,
                           counts.longer);
    }
    return counts;
}

// The line that says so when tileput and tilecheck would refuse the image by its header:
// the data it announces is more than the file holds.
void print_refusal(const named_image& image) {
    if (check_rom_size(image.bytes.size(), image.header) == 0) {
        return;
    }
    std::printf("tileput and tilecheck refuse %s: its header announces %" PRIu64
                " bytes of PRG and CHR data, more than the file's %zu bytes\n",
                image.name.c_str(), std::uint64_t{image.header.prgsize} + image.header.chrsize,
                image.bytes.size());
}

// The bytes after the last whole page, or after the header when there is none.
std::span<const std::uint8_t> part_page(std::span<const std::uint8_t> image) {
    const std::size_t behind = image.size() > header_size ? image.size() - header_size : 0;
    return image.subspan(image.size() - behind % page_size);
}

std::string after_page(std::uint32_t pages) {
    return pages == 0 ? "after the header" : "after page " + std::to_string(pages);
}

// Prints the part-page line, when either image has one; tells whether it changed.
std::optional<bool> print_part_page(const named_image& original, const named_image& edited) {
    const std::span<const std::uint8_t> before = part_page(original.bytes);
    const std::span<const std::uint8_t> after = part_page(edited.bytes);
    if (before.empty() && after.empty()) {
        return std::nullopt;
    }
    const std::uint32_t pages_before = page_count(original.bytes.size());
    const std::uint32_t pages_after = page_count(edited.bytes.size());
    if (before.size() == after.size() && pages_before == pages_after) {
        const bool changed = !std::equal(before.begin(), before.end(), after.begin());
        std::printf("Part-page: the last %s, %s: %s\n", counted(before.size(), "byte").c_str(),
                    after_page(pages_before).c_str(), changed ? "changed" : "unchanged");
        return changed;
    }
    std::printf("Part-page: %s %s in %s, %s %s in %s\n", counted(before.size(), "byte").c_str(),
                after_page(pages_before).c_str(), original.name.c_str(),
                counted(after.size(), "byte").c_str(), after_page(pages_after).c_str(),
                edited.name.c_str());
    return true;
}

std::vector<std::string> map_of(const named_image& image) {
    return rom_map_lines(image.bytes, image.header);
}

}  // namespace

std::string sums_line(const named_image& image) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(),
                  ": %" PRIu64 " bytes, CRC-32 %08" PRIX32 "; behind its header %" PRIu64
                  " bytes, CRC-32 %08" PRIX32,
                  image.sums.size, image.sums.whole, image.sums.data_size, image.sums.data);
    return image.name + text.data();
}

bool print_comparison(const named_image& original, const named_image& edited) {
    std::printf("%s\n%s\n", sums_line(original).c_str(), sums_line(edited).c_str());
    const std::size_t header_changes = print_header(original, edited);
    print_refusal(edited);
    const std::vector<std::string> original_map = map_of(original);
    for (const std::string& line : original_map) {
        std::printf("%s", line.c_str());
    }
    if (const std::vector<std::string> edited_map = map_of(edited); edited_map.empty()) {
        if (!original_map.empty()) {
            std::printf("%s: no picture, nothing behind its header\n", edited.name.c_str());
        }
    } else if (edited_map != original_map) {
        std::printf("By the header of %s:\n", edited.name.c_str());
        for (const std::string& line : edited_map) {
            std::printf("%s", line.c_str());
        }
    }
    const page_counts counts = print_pages(original, edited);
    const std::optional<bool> part_changed = print_part_page(original, edited);
    const bool differ = !std::equal(original.bytes.begin(), original.bytes.end(),
                                    edited.bytes.begin(), edited.bytes.end());
    std::string header_words = header_changes == 0
                                   ? std::string("header the same")
                                   : counted(header_changes, "header byte") + " changed";
    std::string part_words;
    if (part_changed) {
        part_words = *part_changed ? ", part-page changed" : ", part-page the same";
    }
    std::string only_words;
    if (counts.only_in_one != 0) {
        only_words =
            ", " + std::to_string(counts.only_in_one) + " page(s) only in " + counts.longer;
    }
    std::printf("Summary: %" PRIu32 " of %" PRIu32 " page(s) changed (%s)%s, %s%s: the images %s\n",
                counts.changed, counts.pages, counted(counts.tiles, "tile").c_str(),
                only_words.c_str(), header_words.c_str(), part_words.c_str(),
                differ ? "differ" : "are the same");
    return differ;
}
