#include "tile_list.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr std::size_t most_tile_items = 24;

}  // namespace

std::string counted(std::uint64_t count, const char* thing) {
    std::string text = std::to_string(count);
    text.append(" ").append(thing).append(count == 1 ? "" : "s");
    return text;
}

std::vector<std::uint16_t> changed_tiles(std::span<const std::uint8_t, page_size> before,
                                         std::span<const std::uint8_t, page_size> after) {
    std::vector<std::uint16_t> changed;
    if (std::ranges::equal(before, after)) {
        return changed;
    }
    for (std::size_t tile = 0; tile < sheet_tiles; ++tile) {
        const std::size_t at = tile * tile_bytes;
        if (!std::ranges::equal(before.subspan(at, tile_bytes), after.subspan(at, tile_bytes))) {
            changed.push_back(static_cast<std::uint16_t>(tile));
        }
    }
    return changed;
}

std::string listed(std::span<const std::string> items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? " and " : ", ";
        }
        text += items[i];
    }
    return text;
}

std::string dollar_hex(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "$%0*X", digits, value);
    return text.data();
}

std::string tile_name(std::uint16_t tile) {
    return dollar_hex(tile, 3);
}

std::string tile_list(std::span<const std::uint16_t> tiles) {
    std::string text;
    std::size_t items = 0;
    for (std::size_t i = 0; i < tiles.size();) {
        std::size_t last = i;
        while (last + 1 < tiles.size() && tiles[last + 1] == tiles[last] + 1) {
            ++last;
        }
        if (items++ == most_tile_items) {
            text.append(", and ").append(counted(tiles.size() - i, "more tile"));
            return text;
        }
        text.append(text.empty() ? "" : ", ").append(tile_name(tiles[i]));
        if (last > i) {
            text.append("-").append(tile_name(tiles[last]));
        }
        i = last + 1;
    }
    return text;
}

std::string tiles_changed_text(std::span<const std::uint16_t> tiles) {
    if (tiles.empty()) {
        return "no tile changed";
    }
    std::string text = counted(tiles.size(), "tile");
    text.append(" changed: ").append(tile_list(tiles));
    return text;
}
