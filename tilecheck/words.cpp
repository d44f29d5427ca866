#include "words.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "page_map/tile_list.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "pcx_picture/pcx_refusal.hpp"
#include "run_steps/command_line.hpp"
#include "tilecheck/tile_colours.hpp"

namespace {

using lines_of_text = std::vector<std::string>;

// Tiles listed one by one under a finding; the rest are counted.
constexpr std::size_t most_spots_listed = 16;

// "12,7": a place in the picture.
std::string place_text(std::size_t x, std::size_t y) {
    return std::to_string(x) + "," + std::to_string(y);
}

void add_spots(const picture_report& report, const pixel_spots& spots, lines_of_text& lines) {
    std::size_t listed = 0;
    for (const tile_spot& spot : spots.tiles) {
        if (listed++ == most_spots_listed) {
            lines.push_back("    and " +
                            counted(spots.tiles.size() - most_spots_listed, "more tile") + "\n");
            return;
        }
        std::string line = "    page " + std::to_string(report.page) + " tile " +
                           tile_name(spot.tile) + ": " + counted(spot.pixels, "pixel");
        line.append(spot.pixels == 1 ? " at " : ", the first at ")
            .append(place_text(spot.x, spot.y));
        if (report.found->loads) {
            line.append(", value ").append(std::to_string(spot.value));
        }
        if (report.found->colours_known) {
            line.append(" (").append(colour_text(spot.colour)).append(")");
        }
        lines.push_back(line + "\n");
    }
}

// Bits per pixel and planes of some PCX picture, known to the reader by colour or not.
bool plausible_depth(const pcx_layout& layout) {
    constexpr std::array<std::uint8_t, 4> depths{1, 2, 4, 8};
    constexpr std::uint8_t most_planes = 4;
    return std::ranges::find(depths, layout.bits_per_pixel) != depths.end() && layout.planes >= 1 &&
           layout.planes <= most_planes;
}

constexpr const char* what_tileput_reads =
    "tileput reads 256-colour pictures, 8 bits per pixel in 1 plane\n";

// What tileput's refusal means in the terms of a paint program.
std::string refusal_meaning(const picture_file& file) {
    const pcx_layout& layout = file.layout;
    if (!file.has_layout) {
        return "  the file is shorter than a PCX header (128 bytes)\n";
    }
    if (!plausible_depth(layout)) {
        // Another format under the picture's name, such as a PNG picture, whose "G" reads
        // as 71 bits per pixel.
        return "  not a PCX picture as paint programs save one; perhaps another format saved "
               "under a .PCX name\n";
    }
    if (file.refusal == pcx_refusal::bad_depth) {
        return "  saved with 16 colours or fewer (" + counted(layout.bits_per_pixel, "bit") +
               " per pixel in " + counted(layout.planes, "plane") + "); " + what_tileput_reads;
    }
    if (file.refusal == pcx_refusal::bad_planes) {
        if (layout.planes == 3) {
            return std::string("  saved in RGB colour (8 bits per pixel in 3 planes); ") +
                   what_tileput_reads;
        }
        if (layout.planes == 4) {
            return std::string(
                       "  saved in RGB colour with alpha (8 bits per pixel in 4 planes); ") +
                   what_tileput_reads;
        }
        return "  saved in " + std::to_string(layout.planes) + " planes; " + what_tileput_reads;
    }
    if (file.refusal == pcx_refusal::bad_dimensions && (layout.width <= 0 || layout.height <= 0)) {
        return "  its header gives no size: the window's end comes before its start; tileput "
               "reads pictures of 320 x 200\n";
    }
    if (file.refusal == pcx_refusal::bad_dimensions) {
        return "  saved at " + std::to_string(layout.width) + " x " +
               std::to_string(layout.height) + " pixels; tileput reads pictures of 320 x 200\n";
    }
    if (file.refusal == pcx_refusal::short_lines) {
        return "  its lines hold " + std::to_string(layout.bytes_per_line) +
               " bytes, fewer than a row of 320 pixels\n";
    }
    if (file.refusal == pcx_refusal::too_large) {
        return "  its codes go on past the start of the file that is read, with runs of no "
               "pixels, which no paint program writes\n";
    }
    if (layout.encoding == 0) {
        return "  saved without run-length codes (encoding 0), which tileput reads as codes\n";
    }
    return "  cut short: the file ends before its last row\n";
}

// What a PNG picture's refusal means, where its message leaves something to say.
std::string png_refusal_meaning(png_refusal refusal) {
    switch (refusal) {
        case png_refusal::not_png:
            return "  not a PNG picture; perhaps another format saved under a .PNG name\n";
        case png_refusal::bad_dimensions:
            return "  tileput reads pictures of 320 x 200\n";
        case png_refusal::truncated:
            return "  cut short: the file ends before its image does\n";
        default:
            return {};
    }
}

// How tileput reads a PNG picture whose pixels were read: by its values, or by colour.
std::string png_read_way_line(const png_reading& reading) {
    return reading.way == png_read_way::values
               ? "  read by values: its palette shows the four tile colours as values 0 to 3\n"
               : "  read by colour: each pixel's colour matched to the four tile colours\n";
}

bool pixels_read(const png_reading& reading) {
    return reading.refusal == png_refusal::none || reading.stray.has_value();
}

// "0 and 3": the values whose colours are too close to tell apart.
std::string close_values_text(const tile_palette& tiles) {
    const close_values close = tiles.too_close.value_or(close_values{});
    return std::to_string(close.first) + " and " + std::to_string(close.second);
}

void add_mending(const picture_report& report, mend_answer answer, lines_of_text& lines) {
    const sheet_findings& found = *report.found;
    const std::string cannot = "  --fix cannot mend it: ";
    switch (answer) {
        case mend_answer::can_mend:
            lines.emplace_back(
                "  --fix can mend it: every tile-sheet pixel shows one of the four tile "
                "colours\n");
            lines.push_back("  after --fix, " + tiles_changed_text(found.mend_changed) + "\n");
            return;
        case mend_answer::too_close:
            lines.push_back(cannot + "its colours cannot tell values " +
                            close_values_text(report.file->tiles) + " apart\n");
            return;
        case mend_answer::collapsed:
            lines.push_back(cannot + "it cannot tell apart values that show one colour\n");
            return;
        case mend_answer::recoloured:
            lines.push_back(cannot +
                            "the palette shows values 0 to 3 in other colours than the tile "
                            "colours\n");
            return;
        case mend_answer::unmapped_as_above:
            lines.push_back(
                cannot + (found.unmapped.pixels == 1 ? "that pixel shows" : "those pixels show") +
                " none of the four tile colours\n");
            return;
        case mend_answer::unmapped: {
            const bool one = found.unmapped.pixels == 1;
            // A PNG's reader also leaves a colour near two of the four unread.
            const std::uint32_t near_two = report.file->png_near_two;
            const std::string shows =
                near_two == 0
                    ? std::string(one ? " shows" : " show") + " none of the four tile colours"
                : near_two == found.unmapped.pixels
                    ? std::string(one ? " lies" : " lie") + " near two of the four tile colours"
                    : " show none of the four tile colours, or lie near two";
            lines.push_back(cannot + counted(found.unmapped.pixels, "tile-sheet pixel") + " in " +
                            counted(found.unmapped.tiles.size(), "tile") + shows + ":\n");
            add_spots(report, found.unmapped, lines);
            return;
        }
        case mend_answer::too_large:
            lines.push_back(cannot + "the file is too large to be a picture\n");
            return;
        case mend_answer::unread:
            lines.push_back(cannot + "its pixels could not be read\n");
            return;
        case mend_answer::unreadable:
            lines.push_back(
                cannot +
                read_status_message(report.file->colour_reading.value_or(pcx_read_status::read)) +
                "\n");
            return;
    }
}

// "0, 1 and 3"
std::string values_text(std::span<const std::uint8_t> values) {
    std::vector<std::string> items;
    for (const std::uint8_t value : values) {
        items.push_back(std::to_string(value));
    }
    return listed(items);
}

std::string first_colours_text(const sheet_findings& found) {
    std::string text;
    for (std::size_t value = 0; value < found.first_colours.size(); ++value) {
        text.append(value == 0 ? "" : ", ").append(colour_text(found.first_colours.at(value)));
    }
    return text;
}

void add_palette_reading(const picture_report& report, lines_of_text& lines) {
    const sheet_findings& found = *report.found;
    const tile_palette& tiles = report.file->tiles;
    if (found.reading == palette_reading::too_close) {
        const close_values close = tiles.too_close.value_or(close_values{});
        lines.push_back("  note: the colours of values " + close_values_text(tiles) + ", " +
                        colour_text(tiles.colours.at(close.first)) + " and " +
                        colour_text(tiles.colours.at(close.second)) +
                        ", are too close to tell apart, so the values count as they are\n");
    }
    for (const collapsed_values& group : found.collapsed) {
        lines.push_back("  values " + values_text(group.values) +
                        (group.values.size() == 2 ? " both" : " all") + " show " +
                        tile_colour_name(group.shows, tiles) +
                        ": --fix cannot tell them apart, so the values count as they are\n");
    }
    if (found.reading == palette_reading::ambiguous) {
        lines.push_back("  the palette shows values 0 to 3 as " + first_colours_text(found) +
                        ", and values 4 to 255 in tile colours: the colours may mean either, so "
                        "the values count as they are\n");
    }
}

void add_renumbered(const picture_report& report, const picture_outcome& outcome,
                    lines_of_text& lines) {
    const sheet_findings& found = *report.found;
    const tile_palette& tiles = report.file->tiles;
    for (std::size_t i = 0; i < found.renumbered.size(); ++i) {
        const renumbered_value& renumbered = found.renumbered[i];
        const std::uint8_t packed = outcome.renumbered_packs_as.at(i);
        lines.push_back("  value " + std::to_string(renumbered.value) + " shows " +
                        tile_colour_name(renumbered.shows, tiles) + "; tileput packs it as " +
                        std::to_string(packed) + " (" + tile_colour_name(packed, tiles) + ")\n");
    }
}

void add_off_values(const picture_report& report, lines_of_text& lines) {
    const sheet_findings& found = *report.found;
    const std::string shown_as_0 = tile_colour_name(0, report.file->tiles);
    if (found.off_values.pixels != 0) {
        lines.push_back("  " + counted(found.off_values.pixels, "tile-sheet pixel") + " in " +
                        counted(found.off_values.tiles.size(), "tile") +
                        (found.off_values.pixels == 1 ? " has a value of" : " have values") +
                        " 4 to 255, which tileput packs as 0 (" + shown_as_0 + "):\n");
        add_spots(report, found.off_values, lines);
    }
    if (found.black_values.pixels != 0) {
        const bool one = found.black_values.pixels == 1;
        lines.push_back("  note: " + counted(found.black_values.pixels, "tile-sheet pixel") +
                        " in " + counted(found.black_values.tiles.size(), "tile") +
                        (one ? " has a value of" : " have values") + " 4 to 255 that show" +
                        (one ? "s" : "") + " " + shown_as_0 + "; tileput packs " +
                        (one ? "it" : "them") + " as 0, as " + (one ? "it shows" : "they show") +
                        "\n");
    }
}

void add_value_findings(const picture_report& report, const picture_outcome& outcome,
                        lines_of_text& lines) {
    const sheet_findings& found = *report.found;
    const picture_file& file = *report.file;
    add_palette_reading(report, lines);
    add_renumbered(report, outcome, lines);
    if (!found.changing_colour.tiles.empty()) {
        const tile_spot& first = found.changing_colour.tiles.front();
        lines.push_back("  " + counted(found.changing_colour.tiles.size(), "tile") +
                        " would look otherwise in the game than in the picture, the first tile " +
                        tile_name(first.tile) + " at " + place_text(first.x, first.y) + "\n");
    }
    add_off_values(report, lines);
    if (const auto at = file.stored_differs_at) {
        const bool in_sheet = file.stored_differs_in_sheet;
        lines.push_back(std::string("  ") + (in_sheet ? "" : "note: ") +
                        "saved without run-length codes (encoding 0): tileput reads other "
                        "values from " +
                        place_text(*at % picture_width, *at / picture_width) + " on" +
                        (in_sheet ? "" : ", outside the tile sheet only") + "\n");
    }
    if (found.reading == palette_reading::preview) {
        lines.push_back("  note: the palette shows values 0 to 3 as " + first_colours_text(found) +
                        "; a preview in other colours, so the values count as they are\n");
    }
    if (!found.colours_known && !found.packs_otherwise() &&
        found.reading != palette_reading::too_close) {
        lines.emplace_back(
            "  note: it has no palette at its end, so its colours could not be checked; the "
            "values count as they are\n");
    }
}

void add_other_names(const picture_report& report, lines_of_text& lines) {
    const std::string& name = report.name;
    for (const other_name& other : report.other_names) {
        if (other.other_format) {
            const std::string read_only = std::string(": tileput reads it only ") +
                                          (report.file->png ? "without" : "with") + " --png\n";
            lines.push_back("  " + other.name +
                            (other.picture_missing
                                 ? " may hold this picture"
                                 : " is newer than " + name + " and may hold the edit") +
                            read_only);
        } else if (other.picture_missing) {
            lines.push_back("  " + other.name + " may hold this picture: tileput reads only " +
                            name + "\n");
        } else {
            lines.push_back("  " + other.name + " is newer than " + name +
                            " and may hold the edit: tileput reads only " + name + "\n");
        }
    }
}

std::string verdict_line(const picture_report& report, verdict judgement) {
    const picture_file& file = *report.file;
    const std::string& name = report.name;
    switch (judgement) {
        case verdict::unchanged:
        case verdict::edited:
            return name + ": packs as drawn, " + tiles_changed_text(report.found->changed) + "\n";
        case verdict::look:
            return name + ": look at it before tileput packs it\n";
        case verdict::refused:
            break;
    }
    const std::string why = file.png ? file.png_refusal_text : refusal_message(file.refusal);
    return name + ": tileput refuses it: " + why + (file.found ? "" : name) + "\n";
}

// Why a picture that could not be opened could not, by what is at its name.
void add_not_opened(const picture_file& file, const std::string& name, lines_of_text& lines) {
    switch (file.kind) {
        case path_kind::directory:
            lines.push_back("  " + name + " is a directory, not a picture\n");
            return;
        case path_kind::other:
            lines.push_back("  " + name +
                            " is not a regular file but a pipe, a socket or a device\n");
            return;
        case path_kind::regular:
            lines.push_back("  " + name + " cannot be read: " + file.open_error + "\n");
            return;
        case path_kind::missing:
            return;
    }
}

}  // namespace

std::vector<std::string> report_lines(const picture_report& report,
                                      const picture_outcome& outcome) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    lines_of_text lines{verdict_line(report, outcome.judgement)};
    if (file.png && pixels_read(*file.png)) {
        lines.push_back(png_read_way_line(*file.png));
    }
    if (report.made_without_colours) {
        lines.emplace_back(
            "  note: it shows today's four tile colours, not the ones --colors gives, as "
            "pictures grabbed without --colors do; it is checked by them\n");
    }
    if (outcome.judgement == verdict::refused) {
        if (file.png && file.found) {
            if (std::string meaning = png_refusal_meaning(file.png->refusal); !meaning.empty()) {
                lines.push_back(std::move(meaning));
            }
        } else if (file.found) {
            lines.push_back(refusal_meaning(file));
        } else {
            add_not_opened(file, report.name, lines);
        }
    }
    if (found.loads) {
        add_value_findings(report, outcome, lines);
    }
    if (found.outside.pixels != 0) {
        const bool one = found.outside.pixels == 1;
        lines.push_back("  " + counted(found.outside.pixels, "pixel") +
                        " drawn outside the tile sheet, " + (one ? "at " : "the first at ") +
                        place_text(found.outside.x, found.outside.y) + "; tileput drops " +
                        (one ? "it" : "them") + "\n");
    }
    if (found.looks_drawn_in) {
        lines.push_back("  " + other_layout_text(report.name, *found.looks_drawn_in) + "\n");
    }
    if (outcome.judgement == verdict::look && found.loads) {
        lines.push_back("  as tileput packs it, " + tiles_changed_text(found.changed) + "\n");
    }
    add_other_names(report, lines);
    if (outcome.tells_mending) {
        add_mending(report, outcome.mending, lines);
    }
    return lines;
}

std::string mended_line(const picture_report& report, const mend_outcome& written) {
    std::string text;
    const auto add = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
    if (report.file->refused()) {
        const std::string why = report.file->png ? report.file->png_refusal_text
                                                 : refusal_message(report.file->refusal);
        add("tileput refused it (" + why + ")");
    }
    if (!report.found->renumbered.empty()) {
        add("renumbered colours");
    }
    if (report.found->off_values.pixels != 0) {
        add("values 4 to 255");
    }
    if (report.file->stored_differs_in_sheet) {
        add("stored without run-length codes");
    }
    return report.name + ": mended by --fix: " + text + "; the picture as saved is kept as " +
           written.kept + "\n";
}

std::string fix_failed_line(const std::string& name, const mend_outcome& written) {
    return name + ": --fix could not write " + written.not_written + ": " + written.reason + "; " +
           (written.mended ? "the picture as saved is kept as " + written.kept
                           : name + " is as it was") +
           "\n";
}

std::string summary_line(std::uint32_t count, const verdict_counts& verdicts,
                         std::optional<std::uint32_t> mended) {
    const auto of = [&](verdict judgement) {
        return std::to_string(verdicts.at(static_cast<std::size_t>(judgement)));
    };
    std::string line = std::to_string(count) + " picture(s): " + of(verdict::unchanged) +
                       " unchanged, " + of(verdict::edited) + " edited, " + of(verdict::look) +
                       " to look at, " + of(verdict::refused) + " refused by tileput";
    if (mended) {
        line.append(", ").append(std::to_string(*mended)).append(" mended by --fix");
    }
    return line + "\n";
}
