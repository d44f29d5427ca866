#include "report.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "page_map/tile_list.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// Tiles listed one by one under a finding; the rest are counted.
constexpr std::size_t most_spots_listed = 16;

// The plural is made by adding "s" alone, so the last word of `thing` must allow it: 1 gives "1
// tile", 0 gives "0 tiles".
std::string counted(std::size_t count, const char* thing) {
    std::string text = std::to_string(count);
    text.append(" ").append(thing).append(count == 1 ? "" : "s");
    return text;
}

void print_spots(const picture_report& report, const pixel_spots& spots) {
    std::size_t listed = 0;
    for (const tile_spot& spot : spots.tiles) {
        if (listed++ == most_spots_listed) {
            std::printf("    and %s\n",
                        counted(spots.tiles.size() - most_spots_listed, "more tile").c_str());
            return;
        }
        std::printf("    page %" PRIu32 " tile %s: %s%s %u,%u", report.page,
                    tile_name(spot.tile).c_str(), counted(spot.pixels, "pixel").c_str(),
                    spot.pixels == 1 ? " at" : ", the first at", unsigned{spot.x},
                    unsigned{spot.y});
        if (report.found->loads) {
            std::printf(", value %u", unsigned{spot.value});
        }
        if (report.found->colours_known) {
            std::printf(" (%s)", colour_text(spot.colour).c_str());
        }
        std::printf("\n");
    }
}

// Compared as text: a linker need not merge the copies of a reason in different files.
bool refused_with(const picture_file& file, const char* reason) {
    return file.refusal != nullptr && std::string_view(file.refusal) == reason;
}

// Bits per pixel and planes of some PCX picture, known to the reader by colour or not.
bool plausible_depth(const pcx_layout& layout) {
    constexpr std::array<std::uint8_t, 4> depths{1, 2, 4, 8};
    constexpr std::uint8_t most_planes = 4;
    return std::ranges::find(depths, layout.bits_per_pixel) != depths.end() && layout.planes >= 1 &&
           layout.planes <= most_planes;
}

// What tileput's refusal means in the terms of a paint program.
void print_refusal_meaning(const picture_file& file) {
    const pcx_layout& layout = file.layout;
    if (!file.has_layout) {
        std::printf("  the file is shorter than a PCX header (128 bytes)\n");
    } else if (!plausible_depth(layout)) {
        // Another format under the picture's name, such as a PNG picture, whose "G" reads
        // as 71 bits per pixel.
        std::printf(
            "  not a PCX picture as paint programs save one; perhaps another format "
            "saved under a .PCX name\n");
    } else if (refused_with(file, bad_depth_reason)) {
        std::printf(
            "  saved with 16 colours or fewer (%s per pixel in %s); tileput reads "
            "256-colour pictures, 8 bits per pixel in 1 plane\n",
            counted(layout.bits_per_pixel, "bit").c_str(), counted(layout.planes, "plane").c_str());
    } else if (refused_with(file, bad_planes_reason)) {
        if (layout.planes == 3) {
            std::printf(
                "  saved in RGB colour (8 bits per pixel in 3 planes); tileput reads "
                "256-colour pictures, 8 bits per pixel in 1 plane\n");
        } else if (layout.planes == 4) {
            std::printf(
                "  saved in RGB colour with alpha (8 bits per pixel in 4 planes); tileput "
                "reads 256-colour pictures, 8 bits per pixel in 1 plane\n");
        } else {
            std::printf(
                "  saved in %u planes; tileput reads 256-colour pictures, 8 bits per "
                "pixel in 1 plane\n",
                unsigned{layout.planes});
        }
    } else if (refused_with(file, bad_dimensions_reason) &&
               (layout.width <= 0 || layout.height <= 0)) {
        std::printf(
            "  its header gives no size: the window's end comes before its start; tileput "
            "reads pictures of 320 x 200\n");
    } else if (refused_with(file, bad_dimensions_reason)) {
        std::printf("  saved at %d x %d pixels; tileput reads pictures of 320 x 200\n",
                    layout.width, layout.height);
    } else if (refused_with(file, short_lines_reason)) {
        std::printf("  its lines hold %d bytes, fewer than a row of 320 pixels\n",
                    layout.bytes_per_line);
    } else if (layout.encoding == 0) {
        std::printf(
            "  saved without run-length codes (encoding 0), which tileput reads as "
            "codes\n");
    } else {
        std::printf("  cut short: the file ends before its last row\n");
    }
}

const char* unreadable_text(pcx_read_status status) {
    switch (status) {
        case pcx_read_status::short_header:
            return "the file is shorter than a PCX header";
        case pcx_read_status::unknown_variant:
            return "it is no kind of PCX picture that --fix can read";
        case pcx_read_status::other_size:
            return "it is not 320 x 200 pixels";
        case pcx_read_status::short_lines:
            return "its lines are shorter than a row of 320 pixels";
        case pcx_read_status::cut_short:
            return "the file ends before its last row";
        case pcx_read_status::read:
            break;
    }
    return "it has no palette at its end, so its colours are not known";
}

void print_mending(const picture_report& report) {
    const sheet_findings& found = *report.found;
    const picture_file& file = *report.file;
    if (report.fix_failed) {
        return;  // the line of --fix above says why
    }
    if (found.reading == palette_reading::collapsed) {
        std::printf("  --fix cannot mend it: it cannot tell apart values that show one colour\n");
        return;
    }
    if (found.values_as_they_are()) {
        std::printf(
            "  --fix cannot mend it: the palette shows values 0 to 3 in other colours than "
            "the tile colours\n");
        return;
    }
    if (found.mendable()) {
        std::printf(
            "  --fix can mend it: every tile-sheet pixel shows one of the four tile "
            "colours\n");
        std::printf("  after --fix, %s\n", tiles_changed_text(found.mend_changed).c_str());
        return;
    }
    // Mostly the very pixels of values 4 to 255 listed above: not twice.
    if (found.colours_known && found.loads && found.unmapped.tiles == found.off_values.tiles) {
        std::printf("  --fix cannot mend it: %s none of the four tile colours\n",
                    found.unmapped.pixels == 1 ? "that pixel shows" : "those pixels show");
        return;
    }
    if (found.colours_known) {
        std::printf("  --fix cannot mend it: %s in %s %s none of the four tile colours:\n",
                    counted(found.unmapped.pixels, "tile-sheet pixel").c_str(),
                    counted(found.unmapped.tiles.size(), "tile").c_str(),
                    found.unmapped.pixels == 1 ? "shows" : "show");
        print_spots(report, found.unmapped);
        return;
    }
    if (!file.colour_reading && file.refusal != nullptr) {
        std::printf("  --fix cannot mend it: the file is too large to be a picture\n");
        return;
    }
    std::printf("  --fix cannot mend it: %s\n",
                unreadable_text(file.colour_reading.value_or(pcx_read_status::read)));
}

// "0, 1 and 3"
std::string values_text(std::span<const std::uint8_t> values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text += i + 1 == values.size() ? " and " : ", ";
        }
        text += std::to_string(values[i]);
    }
    return text;
}

std::string first_colours_text(const sheet_findings& found) {
    std::string text;
    for (std::size_t value = 0; value < found.first_colours.size(); ++value) {
        text.append(value == 0 ? "" : ", ").append(colour_text(found.first_colours.at(value)));
    }
    return text;
}

void print_palette_reading(const sheet_findings& found) {
    for (const collapsed_values& group : found.collapsed) {
        std::printf(
            "  values %s %s show %s: --fix cannot tell them apart, so the values count as "
            "they are\n",
            values_text(group.values).c_str(), group.values.size() == 2 ? "both" : "all",
            tile_colour_name(group.shows));
    }
    if (found.reading == palette_reading::ambiguous) {
        std::printf(
            "  the palette shows values 0 to 3 as %s, and values 4 to 255 in tile colours: "
            "the colours may mean either, so the values count as they are\n",
            first_colours_text(found).c_str());
    }
}

void print_value_findings(const picture_report& report) {
    const sheet_findings& found = *report.found;
    print_palette_reading(found);
    for (const renumbered_value& renumbered : found.renumbered) {
        const std::uint8_t packed = renumbered.value < tile_colour_count ? renumbered.value : 0;
        std::printf("  value %u shows %s; tileput packs it as %u (%s)\n",
                    unsigned{renumbered.value}, tile_colour_name(renumbered.shows),
                    unsigned{packed}, tile_colour_name(packed));
    }
    if (!found.changing_colour.tiles.empty()) {
        const tile_spot& first = found.changing_colour.tiles.front();
        std::printf(
            "  %s would look otherwise in the game than in the picture, the first tile "
            "%s at %u,%u\n",
            counted(found.changing_colour.tiles.size(), "tile").c_str(),
            tile_name(first.tile).c_str(), unsigned{first.x}, unsigned{first.y});
    }
    if (found.off_values.pixels != 0) {
        std::printf("  %s in %s %s 4 to 255, which tileput packs as 0 (black):\n",
                    counted(found.off_values.pixels, "tile-sheet pixel").c_str(),
                    counted(found.off_values.tiles.size(), "tile").c_str(),
                    found.off_values.pixels == 1 ? "has a value of" : "have values");
        print_spots(report, found.off_values);
    }
    if (found.black_values.pixels != 0) {
        std::printf(
            "  note: %s in %s %s 4 to 255 that show%s black; tileput packs %s as 0, as "
            "%s\n",
            counted(found.black_values.pixels, "tile-sheet pixel").c_str(),
            counted(found.black_values.tiles.size(), "tile").c_str(),
            found.black_values.pixels == 1 ? "has a value of" : "have values",
            found.black_values.pixels == 1 ? "s" : "",
            found.black_values.pixels == 1 ? "it" : "them",
            found.black_values.pixels == 1 ? "it shows" : "they show");
    }
    if (const auto at = report.file->stored_differs_at) {
        std::printf(
            "  %ssaved without run-length codes (encoding 0): tileput reads other values "
            "from %zu,%zu on%s\n",
            report.file->stored_differs_in_sheet ? "" : "note: ", *at % picture_width,
            *at / picture_width,
            report.file->stored_differs_in_sheet ? "" : ", outside the tile sheet only");
    }
    if (found.reading == palette_reading::preview) {
        std::printf(
            "  note: the palette shows values 0 to 3 as %s; a preview in other colours, so the "
            "values count as they are\n",
            first_colours_text(found).c_str());
    }
    if (!found.colours_known && !found.packs_otherwise()) {
        std::printf(
            "  note: it has no palette at its end, so its colours could not be checked; the "
            "values count as they are\n");
    }
}

void print_other_names(const picture_report& report) {
    for (const other_name& other : report.other_names) {
        if (other.picture_missing) {
            std::printf("  %s may hold this picture: tileput reads only %s\n", other.name.c_str(),
                        report.name.c_str());
        } else {
            std::printf("  %s is newer than %s and may hold the edit: tileput reads only %s\n",
                        other.name.c_str(), report.name.c_str(), report.name.c_str());
        }
    }
}

}  // namespace

verdict verdict_of(const picture_report& report) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    if (!file.found || file.refusal != nullptr) {
        return verdict::refused;
    }
    if (found.packs_otherwise() || !found.collapsed.empty() || found.outside.pixels != 0 ||
        file.stored_differs_in_sheet || !report.other_names.empty()) {
        return verdict::look;
    }
    return found.changed.empty() ? verdict::unchanged : verdict::edited;
}

bool fix_applies(const picture_report& report) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    return file.found && found.mendable() &&
           (file.refusal != nullptr || found.packs_otherwise() || file.stored_differs_in_sheet);
}

void print_report(const picture_report& report) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    const char* name = report.name.c_str();
    switch (verdict_of(report)) {
        case verdict::unchanged:
        case verdict::edited:
            std::printf("%s: packs as drawn, %s\n", name,
                        tiles_changed_text(found.changed).c_str());
            break;
        case verdict::look:
            std::printf("%s: look at it before tileput packs it\n", name);
            break;
        case verdict::refused:
            std::printf("%s: tileput refuses it: %s%s\n", name, file.refusal,
                        file.found ? "" : name);
            break;
    }
    if (file.found && file.refusal != nullptr) {
        print_refusal_meaning(file);
    }
    if (!file.found && file.kind == path_kind::directory) {
        std::printf("  %s is a directory, not a picture\n", name);
    } else if (!file.found && file.kind == path_kind::other) {
        std::printf("  %s is not a regular file but a pipe, a socket or a device\n", name);
    } else if (!file.found && file.kind == path_kind::regular) {
        std::printf("  %s cannot be opened: %s\n", name, file.open_error.c_str());
    }
    if (found.loads) {
        print_value_findings(report);
    }
    if (found.outside.pixels != 0) {
        std::printf("  %s drawn outside the tile sheet, %s %u,%u; tileput drops %s\n",
                    counted(found.outside.pixels, "pixel").c_str(),
                    found.outside.pixels == 1 ? "at" : "the first at", unsigned{found.outside.x},
                    unsigned{found.outside.y}, found.outside.pixels == 1 ? "it" : "them");
    }
    if (verdict_of(report) == verdict::look && found.loads) {
        std::printf("  as tileput packs it, %s\n", tiles_changed_text(found.changed).c_str());
    }
    print_other_names(report);
    if (file.found &&
        (file.refusal != nullptr || found.packs_otherwise() || file.stored_differs_in_sheet)) {
        print_mending(report);
    }
}
