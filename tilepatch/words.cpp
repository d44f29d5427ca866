#include "words.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "page_map/rom_map.hpp"
#include "page_map/tile_list.hpp"

namespace {

using lines_of_text = std::vector<std::string>;

// "0A1B2C3D"
std::string crc_text(std::uint32_t crc) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%08" PRIX32, crc);
    return text.data();
}

// "40976 bytes, CRC-32 0A1B2C3D"
std::string size_and_crc(std::uint64_t size, std::uint32_t crc) {
    return std::to_string(size) + " bytes, CRC-32 " + crc_text(crc);
}

// ---- The comparison ------------------------------------------------------------------

// "GAME.NES: 40976 bytes, CRC-32 0A1B2C3D; behind its header 40960 bytes, CRC-32 ..."
std::string sums_line(const named_image& image) {
    return image.name + ": " + size_and_crc(image.sums.size, image.sums.whole) +
           "; behind its header " + size_and_crc(image.sums.data_size, image.sums.data) + "\n";
}

// A header byte as its name tells it, counts in decimal and the rest in hexadecimal;
// "none" where the image is too short to have it.
std::string header_value(std::span<const std::uint8_t> image, std::size_t at) {
    if (at >= image.size()) {
        return "none";
    }
    return at == prg_count_offset || at == chr_count_offset ? std::to_string(image[at])
                                                            : dollar_hex(image[at], 2);
}

std::string header_name(std::size_t at) {
    switch (at) {
        case prg_count_offset:
            return "PRG count";
        case chr_count_offset:
            return "CHR count";
        case flags_6_offset:
            return "flags 6";
        case flags_7_offset:
            return "flags 7";
        default:
            return "byte " + std::to_string(at);
    }
}

std::string header_line(const named_image& original, const named_image& edited,
                        std::span<const std::size_t> changes) {
    if (changes.empty()) {
        return "Header: the same " + std::to_string(std::min(original.bytes.size(), header_size)) +
               " bytes\n";
    }
    std::string line = "Header: " + counted(changes.size(), "byte") +
                       (changes.size() == 1 ? " differs" : " differ");
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::size_t at = changes[i];
        line.append(i == 0 ? ": " : ", ")
            .append(header_name(at) + " " + header_value(original.bytes, at) + " -> " +
                    header_value(edited.bytes, at));
    }
    return line + "\n";
}

// Said when tileput and tilecheck would refuse the image by its header.
std::string refusal_line(const named_image& image) {
    return "tileput and tilecheck refuse " + image.name + ": its header announces " +
           std::to_string(std::uint64_t{image.header.prgsize} + image.header.chrsize) +
           " bytes of PRG and CHR data, more than the file's " +
           std::to_string(image.bytes.size()) + " bytes\n";
}

void add_maps(const named_image& edited, const image_comparison& compared, lines_of_text& lines) {
    lines.insert(lines.end(), compared.original_map.begin(), compared.original_map.end());
    if (compared.edited_map.empty()) {
        if (!compared.original_map.empty()) {
            lines.push_back(edited.name + ": no picture, nothing behind its header\n");
        }
    } else if (compared.edited_map != compared.original_map) {
        lines.push_back("By the header of " + edited.name + ":\n");
        lines.insert(lines.end(), compared.edited_map.begin(), compared.edited_map.end());
    }
}

std::string run_line(const page_run& run, const image_comparison& compared) {
    const std::uint32_t count = run.last - run.first + 1;
    std::string words;
    if (count == 1) {
        words = compared.gone ? "gone" : "a new page";
    } else {
        words = std::to_string(count) + (compared.gone ? " pages gone" : " new pages");
    }
    return pictures_text(run.first, run.last) + " (" + run.kinds + "): " + words + ", only in " +
           compared.longer + "\n";
}

void add_pages(const image_comparison& compared, lines_of_text& lines) {
    for (const page_change& page : compared.pages) {
        lines.push_back(pictures_text(page.n, page.n) + " (" + page.kinds +
                        "): " + tiles_changed_text(page.tiles) + "\n");
    }
    for (const page_run& run : compared.only_in_one) {
        lines.push_back(run_line(run, compared));
    }
}

std::string after_page(std::uint32_t pages) {
    return pages == 0 ? "after the header" : "after page " + std::to_string(pages);
}

std::string part_page_line(const named_image& original, const named_image& edited,
                           const part_pages& part) {
    if (part.in_same_place()) {
        return "Part-page: the last " + counted(part.before.size(), "byte") + ", " +
               after_page(part.pages_before) + ": " + (part.changed() ? "changed" : "unchanged") +
               "\n";
    }
    return "Part-page: " + counted(part.before.size(), "byte") + " " +
           after_page(part.pages_before) + " in " + original.name + ", " +
           counted(part.after.size(), "byte") + " " + after_page(part.pages_after) + " in " +
           edited.name + "\n";
}

std::string summary_line(const image_comparison& compared) {
    const std::size_t header_changes = compared.header_changes.size();
    std::string line = "Summary: " + std::to_string(compared.changed_pages()) + " of " +
                       std::to_string(compared.pages.size()) + " page(s) changed (" +
                       counted(compared.tiles_changed(), "tile") + ")";
    if (compared.only_count != 0) {
        line += ", " + std::to_string(compared.only_count) + " page(s) only in " + compared.longer;
    }
    line += header_changes == 0 ? std::string(", header the same")
                                : ", " + counted(header_changes, "header byte") + " changed";
    if (compared.part.in_either()) {
        line += compared.part.changed() ? ", part-page changed" : ", part-page the same";
    }
    return line + ": the images " + (compared.differ ? "differ" : "are the same") + "\n";
}

// ---- Applying a patch ----------------------------------------------------------------

// The 16 bytes of an iNES header, when they are all the sizes differ by.
void add_header_hint(const patch_facts& facts, const named_image& original, lines_of_text& lines) {
    if (original.sums.size == facts.source_size + header_size) {
        lines.push_back(
            "The patch was made for the image without its 16-byte iNES header, and " +
            original.name + " has one" +
            (original.sums.data == facts.source_crc ? ": the data behind it is that image" : "") +
            "\n");
    } else if (original.sums.size + header_size == facts.source_size) {
        lines.push_back("The patch was made for the image with its 16-byte iNES header, and " +
                        original.name + " has none\n");
    }
}

// "record 3", "action 1", "its metadata": where reading stopped.
std::string failed_place(const patch_facts& facts) {
    switch (facts.failed_in) {
        case patch_place::source_size:
            return "its source size";
        case patch_place::target_size:
            return "its target size";
        case patch_place::metadata:
            return "its metadata";
        case patch_place::records:
            break;
    }
    return (facts.kind == patch_kind::ips ? "record " : "action ") +
           std::to_string(facts.records + 1);
}

}  // namespace

std::vector<std::string> usage_lines() {
    return {"Usage: TILEPATCH <original> <edited> [<patch>]\n",
            "       TILEPATCH --apply <patch> <original> <output>\n\n",
            "Tells what changed from <original> to <edited>, page by page and tile by\n",
            "tile; with <patch>, also writes the patch that makes <edited> from\n",
            "<original>: IPS or BPS by its extension, .ips or .bps.\n",
            "--apply = applies an IPS or BPS patch to <original> and writes <output>.\n"};
}

std::string file_line(const char* role, const std::string& name) {
    return std::string(role) + ": " + name + "\n";
}

std::string too_large_line(const std::string& name, std::uint64_t size) {
    return "Sorry, " + name + " is " + std::to_string(size) +
           " bytes: tilepatch takes images of up to " + std::to_string(largest_image >> 20U) +
           " MiB (" + std::to_string(largest_image) + " bytes)\n";
}

std::string same_as_input_line(const std::string& written, const std::string& input,
                               const char* what) {
    return "Sorry, " + written + " is " + input + ": the " + what + " may be neither input\n";
}

std::string validating_text(const std::string& name) {
    return "Validating " + name + "...";
}

std::string writing_text(const std::string& name) {
    return "Writing " + name + "...";
}

std::string write_failed_text(const std::string& name, const std::string& reason) {
    return "Failed!\nCouldn't write file: " + name + ": " + reason + "\n";
}

std::string making_text(patch_kind kind) {
    return std::string("Making the ") + kind_name(kind) + " patch...";
}

std::string cannot_make_text(patch_error error) {
    return std::string("Failed!\n") + patch_error_text(error) + "\n";
}

std::string made_line(const named_image& original, const named_image& edited) {
    return "Ok, applied to " + original.name + " in memory it gives " + edited.name +
           " byte for byte\n";
}

std::string patch_sums_line(patch_kind kind, const std::string& name,
                            std::span<const std::uint8_t> patch) {
    const std::string size = name + ": " + std::to_string(patch.size()) + " bytes, CRC-32 ";
    // A BPS patch ends with the CRC-32 of the rest, so the CRC-32 of a whole one is always
    // the same number: its own is what tells one from another.
    if (kind == patch_kind::bps) {
        return size + crc_text(crc32_of(patch.first(patch.size() - 4))) +
               " (of all but its last 4 bytes, which hold it)\n";
    }
    return size + crc_text(crc32_of(patch)) + "\n";
}

std::string applying_text(const std::string& patch_name, std::optional<patch_kind> kind) {
    return "Applying " + patch_name +
           (kind ? std::string(" (") + kind_name(*kind) + ")" : std::string()) + "...";
}

std::vector<std::string> failure_lines(patch_error error, const patch_facts& facts,
                                       const std::string& patch_name, const named_image& original) {
    lines_of_text lines{cannot_make_text(error)};
    switch (error) {
        case patch_error::not_a_patch:
        case patch_error::out_of_memory:
            break;
        case patch_error::bps_patch_crc:
            lines.push_back(patch_name + " ends with CRC-32 " + crc_text(facts.patch_crc) +
                            ", and its bytes give " + crc_text(facts.patch_crc_found) + "\n");
            break;
        case patch_error::bps_source_size:
        case patch_error::bps_source_crc:
            lines.push_back("It was made for " + std::to_string(facts.source_size) +
                            " bytes of CRC-32 " + crc_text(facts.source_crc) + "; " +
                            original.name + " has " + std::to_string(original.sums.size) +
                            " bytes of CRC-32 " + crc_text(original.sums.whole) + "\n");
            add_header_hint(facts, original, lines);
            break;
        case patch_error::bps_target_crc:
            lines.push_back("It was made to give " + std::to_string(facts.target_size) +
                            " bytes of CRC-32 " + crc_text(facts.target_crc) +
                            "; they have CRC-32 " + crc_text(facts.target_crc_found) + "\n");
            break;
        case patch_error::bps_target_too_large:
            lines.push_back("It announces " + std::to_string(facts.target_size) + " bytes\n");
            break;
        default:
            lines.push_back("At byte " + std::to_string(facts.failed_at) + " of " + patch_name +
                            ", in " + failed_place(facts) + "\n");
            break;
    }
    return lines;
}

std::vector<std::string> applied_lines(const patch_facts& facts, const named_image& original) {
    if (facts.kind == patch_kind::ips) {
        std::string done = "Ok, " + std::to_string(facts.records - facts.run_records) +
                           " byte record(s) and " + std::to_string(facts.run_records) +
                           " run record(s)";
        if (facts.truncated_to) {
            done += ", truncated to " + std::to_string(*facts.truncated_to) + " bytes";
        }
        return {done + "\n", "IPS carries no checksum: it cannot tell whether " + original.name +
                                 " is the image it was made for\n"};
    }
    return {"Ok, " + std::to_string(facts.records) + " action(s)\n",
            original.name + " is the image it was made for: " +
                size_and_crc(facts.source_size, facts.source_crc) + "\n",
            "It gives the image it was made to give: " +
                size_and_crc(facts.target_size, facts.target_crc) + "\n"};
}

std::vector<std::string> comparison_lines(const named_image& original, const named_image& edited,
                                          const image_comparison& compared) {
    lines_of_text lines{sums_line(original), sums_line(edited),
                        header_line(original, edited, compared.header_changes)};
    if (compared.edited_refused) {
        lines.push_back(refusal_line(edited));
    }
    add_maps(edited, compared, lines);
    add_pages(compared, lines);
    if (compared.part.in_either()) {
        lines.push_back(part_page_line(original, edited, compared.part));
    }
    lines.push_back(summary_line(compared));
    return lines;
}
