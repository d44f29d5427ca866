// What tilecheck says of the pictures, worked out here from what the tests drew: the
// verdict lines, the details under them and the summary, in tilecheck's exact words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "constants.hpp"
#include "pcx_file.hpp"
#include "tile_sheet.hpp"

namespace tilecheck_words {

using model::rgb;
using model::tile_colours;

inline constexpr std::array<std::string_view, 4> colour_names{"black", "blue", "green", "cyan"};
inline constexpr std::uint8_t no_tile_colour = 4;
inline constexpr int nearness = 0x20;  // per channel, for a colour to be a tile colour

// How tilecheck --png says a PNG picture was read, on the line under its verdict.
inline constexpr std::string_view read_by_values =
    "  read by values: its palette shows the four tile colours as values 0 to 3\n";
inline constexpr std::string_view read_by_colour =
    "  read by colour: each pixel's colour matched to the four tile colours\n";

// Tiles listed one by one under a finding, and items of a list of tiles.
inline constexpr std::size_t most_spots_listed = 16;
inline constexpr std::size_t most_tile_items = 24;

inline constexpr int status_as_drawn = 0;
inline constexpr int status_look = 6;
inline constexpr int status_refused = 10;

inline std::uint8_t tile_colour_of(const rgb& colour) {
    for (std::size_t k = 0; k < tile_colours.size(); ++k) {
        bool near = true;
        for (std::size_t channel = 0; channel < colour.size(); ++channel) {
            near =
                near && std::abs(int{colour[channel]} - int{tile_colours[k][channel]}) <= nearness;
        }
        if (near) {
            return static_cast<std::uint8_t>(k);
        }
    }
    return no_tile_colour;
}

// "1 tile", "3 tiles".
inline std::string counted(std::size_t count, std::string_view thing) {
    return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

inline std::string hex_digits(unsigned value, int digits) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (auto i = text.size(); i-- > 0; value /= 16) {
        text[i] = hex[value % 16];
    }
    return text;
}

inline std::string tile_text(std::size_t tile) {
    std::string text = "$";
    return text.append(hex_digits(static_cast<unsigned>(tile), 3));
}

inline std::string colour_text(const rgb& colour) {
    std::string text = "#";
    for (const std::uint8_t channel : colour) {
        text.append(hex_digits(channel, 2));
    }
    return text;
}

// "$000-$002, $020, $1FF": runs of consecutive tiles as ranges, the first 24 items, then
// how many tiles more.
inline std::string tile_list(std::span<const std::uint16_t> tiles) {
    std::string text;
    std::size_t items = 0;
    std::size_t i = 0;
    while (i < tiles.size()) {
        if (items == most_tile_items) {
            return text + ", and " + counted(tiles.size() - i, "more tile");
        }
        std::size_t last = i;
        while (last + 1 < tiles.size() && tiles[last + 1] == tiles[last] + 1) {
            ++last;
        }
        text.append(items == 0 ? "" : ", ").append(tile_text(tiles[i]));
        if (last > i) {
            text.append("-").append(tile_text(tiles[last]));
        }
        ++items;
        i = last + 1;
    }
    return text;
}

inline std::string changed_text(std::span<const std::uint16_t> tiles) {
    if (tiles.empty()) {
        return "no tile changed";
    }
    return counted(tiles.size(), "tile") + " changed: " + tile_list(tiles);
}

// Pixels of one kind in one tile: how many, and the first of them, row by row.
struct spot {
    std::size_t tile = 0;
    std::size_t pixels = 0;
    std::size_t x = 0;
    std::size_t y = 0;
};

// The tile-sheet pixels for which pick(x, y) holds, tile by tile.
template <typename Pick>
std::vector<spot> spots_where(Pick pick) {
    std::vector<spot> spots;
    for (std::size_t tile = 0; tile < model::sheet_tiles; ++tile) {
        const std::size_t left = tile % model::tiles_per_row * model::tile_side;
        const std::size_t top = tile / model::tiles_per_row * model::tile_side;
        spot found{.tile = tile};
        for (std::size_t y = top; y < top + model::tile_side; ++y) {
            for (std::size_t x = left; x < left + model::tile_side; ++x) {
                if (pick(x, y) && found.pixels++ == 0) {
                    found.x = x;
                    found.y = y;
                }
            }
        }
        if (found.pixels != 0) {
            spots.push_back(found);
        }
    }
    return spots;
}

inline std::size_t pixels_in(const std::vector<spot>& spots) {
    std::size_t total = 0;
    for (const spot& s : spots) {
        total += s.pixels;
    }
    return total;
}

// "    page 5 tile $001: 3 pixels, the first at 8,1" ("1 pixel at 8,1") and tail(x, y)
// of the first pixel for the first 16 tiles, then how many more tiles.
template <typename Tail>
std::string spot_lines(int page, const std::vector<spot>& spots, Tail tail) {
    std::string text;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (i == most_spots_listed) {
            return text + "    and " + counted(spots.size() - i, "more tile") + "\n";
        }
        const spot& s = spots[i];
        text += "    page " + std::to_string(page) + " tile " + tile_text(s.tile) + ": " +
                counted(s.pixels, "pixel") + (s.pixels == 1 ? " at " : ", the first at ") +
                std::to_string(s.x) + "," + std::to_string(s.y) + tail(s.x, s.y) + "\n";
    }
    return text;
}

// Pixels outside the tile sheet that are drawn (not 0): how many, and the first.
struct outside_pixels {
    std::size_t count = 0;
    std::size_t x = 0;
    std::size_t y = 0;
};

inline outside_pixels outside_of(const model::picture& pixels) {
    outside_pixels found;
    for (std::size_t y = 0; y < model::height; ++y) {
        for (std::size_t x = 0; x < model::width; ++x) {
            if (!model::in_sheet(x, y) && pixels[y * model::width + x] != 0 && found.count++ == 0) {
                found.x = x;
                found.y = y;
            }
        }
    }
    return found;
}

inline std::string outside_line(const outside_pixels& outside) {
    if (outside.count == 0) {
        return {};
    }
    return "  " + counted(outside.count, "pixel") + " drawn outside the tile sheet, " +
           (outside.count == 1 ? "at " : "the first at ") + std::to_string(outside.x) + "," +
           std::to_string(outside.y) + "; tileput drops " + (outside.count == 1 ? "it" : "them") +
           "\n";
}

enum class verdict { unchanged, edited, look, refused };

inline int status_of(verdict v) {
    switch (v) {
        case verdict::unchanged:
        case verdict::edited:
            return status_as_drawn;
        case verdict::look:
            return status_look;
        case verdict::refused:
            break;
    }
    return status_refused;
}

// One picture's lines and the verdict they count under.
struct picture_words {
    verdict kind = verdict::unchanged;
    std::string lines;
};

inline std::string look_line(const std::string& name) {
    return name + ": look at it before tileput packs it\n";
}

inline std::string as_packed_line(std::span<const std::uint16_t> tiles) {
    return "  as tileput packs it, " + changed_text(tiles) + "\n";
}

// A picture whose every pixel is what tileput packs: the tiles it changes, and pixels
// drawn outside the sheet, which make it one to look at.
inline picture_words as_drawn(const std::string& name, std::span<const std::uint16_t> tiles,
                              const outside_pixels& outside) {
    if (outside.count != 0) {
        return {verdict::look, look_line(name) + outside_line(outside) + as_packed_line(tiles)};
    }
    return {tiles.empty() ? verdict::unchanged : verdict::edited,
            name + ": packs as drawn, " + changed_text(tiles) + "\n"};
}

inline std::string renumbered_line(unsigned value, unsigned shows) {
    const unsigned packed = value < 4 ? value : 0;
    return "  value " + std::to_string(value) + " shows " + std::string(colour_names.at(shows)) +
           "; tileput packs it as " + std::to_string(packed) + " (" +
           std::string(colour_names.at(packed)) + ")\n";
}

inline std::string changing_colour_line(const std::vector<spot>& spots) {
    if (spots.empty()) {
        return {};
    }
    const spot& first = spots.front();
    return "  " + counted(spots.size(), "tile") +
           " would look otherwise in the game than in the picture, the first tile " +
           tile_text(first.tile) + " at " + std::to_string(first.x) + "," +
           std::to_string(first.y) + "\n";
}

// The heading of the list of tile-sheet pixels of values 4 to 255.
inline std::string off_values_line(const std::vector<spot>& spots) {
    return "  " + counted(pixels_in(spots), "tile-sheet pixel") + " in " +
           counted(spots.size(), "tile") +
           (pixels_in(spots) == 1 ? " has a value of" : " have values") +
           " 4 to 255, which tileput packs as 0 (black):\n";
}

inline std::string can_mend_lines(std::span<const std::uint16_t> tiles_after) {
    return "  --fix can mend it: every tile-sheet pixel shows one of the four tile colours\n"
           "  after --fix, " +
           changed_text(tiles_after) + "\n";
}

// When the pixels of none of the four colours are those of values 4 to 255 listed above.
inline std::string cannot_mend_those_line(std::size_t pixels) {
    return std::string("  --fix cannot mend it: ") +
           (pixels == 1 ? "that pixel shows" : "those pixels show") +
           " none of the four tile colours\n";
}

// The heading of the list of tile-sheet pixels of none of the four colours.
inline std::string cannot_mend_line(const std::vector<spot>& spots) {
    return "  --fix cannot mend it: " + counted(pixels_in(spots), "tile-sheet pixel") + " in " +
           counted(spots.size(), "tile") + (pixels_in(spots) == 1 ? " shows" : " show") +
           " none of the four tile colours:\n";
}

inline std::string refusal_line(const std::string& name, std::string_view refusal) {
    return name + ": tileput refuses it: " + std::string(refusal) + "\n";
}

// What a refused layout means, for the bits per pixel and planes it was saved with.
inline std::string meaning_line(unsigned bits, unsigned planes) {
    const std::string reads = "tileput reads 256-colour pictures, 8 bits per pixel in 1 plane\n";
    if (bits < 8) {
        return "  saved with 16 colours or fewer (" + counted(bits, "bit") + " per pixel in " +
               counted(planes, "plane") + "); " + reads;
    }
    if (planes == 3) {
        return "  saved in RGB colour (8 bits per pixel in 3 planes); " + reads;
    }
    return "  saved in RGB colour with alpha (8 bits per pixel in 4 planes); " + reads;
}

inline std::string mended_line(const std::string& name, std::string_view what,
                               const std::string& kept) {
    return name + ": mended by --fix: " + std::string(what) + "; the picture as saved is kept as " +
           kept + "\n";
}

// The words of a picture that tilecheck --png read as `how` says (read_by_values or
// read_by_colour): that line under the verdict line.
inline picture_words read_as(picture_words words, std::string_view how) {
    words.lines.insert(words.lines.find('\n') + 1, how);
    return words;
}

enum class picture_kind { pcx, png };

// What tilecheck prints from the first picture's verdict on: the lines of every picture,
// those of `page` as given and the others' as tilegrab wrote them, then the summary;
// `mended` for a run with --fix; `kind` png for a run with --png.
inline std::string expected_pictures(int pages, int page, const picture_words& words,
                                     std::optional<int> mended = std::nullopt,
                                     picture_kind kind = picture_kind::pcx) {
    const bool png = kind == picture_kind::png;
    std::array<int, 4> counts{};
    std::string text;
    for (int n = 1; n <= pages; ++n) {
        if (n == page) {
            text += words.lines;
            ++counts.at(static_cast<std::size_t>(words.kind));
        } else {
            text += std::to_string(n) + (png ? ".PNG" : ".PCX") +
                    ": packs as drawn, no tile changed\n" + std::string(png ? read_by_values : "");
            ++counts[0];
        }
    }
    text += std::to_string(pages) + " picture(s): " + std::to_string(counts[0]) + " unchanged, " +
            std::to_string(counts[1]) + " edited, " + std::to_string(counts[2]) + " to look at, " +
            std::to_string(counts[3]) + " refused by tileput";
    if (mended) {
        text += ", " + std::to_string(*mended) + " mended by --fix";
    }
    return text + "\n";
}

// The output of tilecheck from the first picture's verdict on, PCX or PNG; all of it
// when there is no such line.
inline std::string pictures_part(const std::string& out) {
    for (const std::string_view first : {"1.PCX: ", "1.PNG: "}) {
        if (out.starts_with(first)) {
            return out;
        }
    }
    for (const std::string_view first : {"\n1.PCX: ", "\n1.PNG: "}) {
        if (const auto at = out.find(first); at != std::string::npos) {
            return out.substr(at + 1);
        }
    }
    return out;
}

}  // namespace tilecheck_words
