// The comparison of two ROM images in the terms they were edited in: the header bytes
// that differ, the map of the pages by each header, then page by page the tiles that
// changed, the pages only one image has, and the part-page. words.hpp words it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patch_format/checksum.hpp"
#include "rom_image/rom_image.hpp"

struct named_image {
    std::string name;
    std::span<const std::uint8_t> bytes;
    header_values header;  // as check_prg read it
    image_sums sums;
};

// A page that both images have: what the original's header says it holds, and the tiles
// that changed.
struct page_change {
    std::uint32_t n = 0;
    std::string kinds;
    std::vector<std::uint16_t> tiles;
};

// Pages first to last, past the end of the shorter image, that hold the same kinds of
// data by the original's header.
struct page_run {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string kinds;
};

// The bytes of each image in no picture (part_page), and the pages before them.
struct part_pages {
    std::span<const std::uint8_t> before;
    std::span<const std::uint8_t> after;
    std::uint32_t pages_before = 0;
    std::uint32_t pages_after = 0;

    [[nodiscard]] bool in_either() const { return !before.empty() || !after.empty(); }
    // The same number of bytes after the same page in both images.
    [[nodiscard]] bool in_same_place() const {
        return before.size() == after.size() && pages_before == pages_after;
    }
    // Whether they changed: their bytes, or their place.
    [[nodiscard]] bool changed() const;
};

struct image_comparison {
    std::vector<std::size_t> header_changes;  // the offsets of the header bytes that differ
    // Whether tileput and tilecheck refuse the edited image by its header: it announces
    // more data than the file holds.
    bool edited_refused = false;
    std::vector<std::string> original_map;  // rom_map_lines
    std::vector<std::string> edited_map;
    std::vector<page_change> pages;  // each page that both images have
    std::vector<page_run> only_in_one;
    std::uint32_t only_count = 0;  // the pages that only the longer image has
    bool gone = false;             // the original is the longer: the edit lost them
    std::string longer;            // the longer image's name
    part_pages part;
    bool differ = false;  // in any byte

    [[nodiscard]] std::uint32_t changed_pages() const;
    [[nodiscard]] std::uint64_t tiles_changed() const;
};

[[nodiscard]] image_comparison compare_images(const named_image& original,
                                              const named_image& edited);
