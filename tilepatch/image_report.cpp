#include "image_report.hpp"

#include <algorithm>

#include "page_map/rom_map.hpp"
#include "page_map/tile_list.hpp"

namespace {

std::vector<std::size_t> header_changes(const named_image& original, const named_image& edited) {
    std::vector<std::size_t> changes;
    for (std::size_t at = 0; at < header_size; ++at) {
        const bool in_original = at < original.bytes.size();
        const bool in_edited = at < edited.bytes.size();
        if (in_original != in_edited || (in_original && original.bytes[at] != edited.bytes[at])) {
            changes.push_back(at);
        }
    }
    return changes;
}

// The pages past the shorter image, a run for each stretch of pages of the same kind.
std::vector<page_run> runs_of_one(const named_image& original, std::uint32_t first,
                                  std::uint32_t last) {
    std::vector<page_run> runs;
    std::uint32_t n = first;
    while (n <= last) {
        std::string kinds = page_kinds_text(original.bytes, original.header, n);
        std::uint32_t end = n;
        while (end < last && page_kinds_text(original.bytes, original.header, end + 1) == kinds) {
            ++end;
        }
        runs.push_back({.first = n, .last = end, .kinds = std::move(kinds)});
        n = end + 1;
    }
    return runs;
}

void compare_pages(const named_image& original, const named_image& edited,
                   image_comparison& compared) {
    const std::uint32_t in_original = page_count(original.bytes.size());
    const std::uint32_t in_edited = page_count(edited.bytes.size());
    const std::uint32_t pages = std::min(in_original, in_edited);
    for (std::uint32_t n = 1; n <= pages; ++n) {
        compared.pages.push_back(
            {.n = n,
             .kinds = page_kinds_text(original.bytes, original.header, n),
             .tiles = changed_tiles(image_page(original.bytes, n), image_page(edited.bytes, n))});
    }
    compared.gone = in_edited < in_original;
    compared.only_count = std::max(in_original, in_edited) - pages;
    compared.longer = compared.gone ? original.name : edited.name;
    if (compared.only_count != 0) {
        compared.only_in_one = runs_of_one(original, pages + 1, pages + compared.only_count);
    }
}

}  // namespace

bool part_pages::changed() const {
    return !in_same_place() || !std::ranges::equal(before, after);
}

std::uint32_t image_comparison::changed_pages() const {
    return static_cast<std::uint32_t>(
        std::ranges::count_if(pages, [](const page_change& page) { return !page.tiles.empty(); }));
}

std::uint64_t image_comparison::tiles_changed() const {
    std::uint64_t tiles = 0;
    for (const page_change& page : pages) {
        tiles += page.tiles.size();
    }
    return tiles;
}

image_comparison compare_images(const named_image& original, const named_image& edited) {
    image_comparison compared;
    compared.header_changes = header_changes(original, edited);
    compared.edited_refused =
        check_rom_size(edited.bytes.size(), edited.header) != rom_refusal::none;
    compared.original_map = rom_map_lines(original.bytes, original.header);
    compared.edited_map = rom_map_lines(edited.bytes, edited.header);
    compare_pages(original, edited, compared);
    compared.part = {.before = part_page(original.bytes),
                     .after = part_page(edited.bytes),
                     .pages_before = page_count(original.bytes.size()),
                     .pages_after = page_count(edited.bytes.size())};
    compared.differ = !std::ranges::equal(original.bytes, edited.bytes);
    return compared;
}
