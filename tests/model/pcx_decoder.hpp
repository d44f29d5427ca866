// The PCX file as tileput reads it, with its outcome and reasons, and as tilegrab must
// write it; kept apart from the programs' own code, and read another way than their
// reader reads it: the header by a flat list of checks over the file's bytes, then one
// cursor over the whole image data, which finds where each stretch of equal pixels ends
// among the places of all 200 rows laid end to end; each kept pixel then takes the value
// of the stretch that covers its place.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "constants.hpp"
#include "pcx_file.hpp"

namespace model {

// How a picture file ends: loaded, or refused with one of the reader's reasons.
enum class outcome { loaded, bad_depth, bad_dimensions, bad_planes, short_lines, truncated };

constexpr std::string_view reason(outcome result) {
    switch (result) {
        case outcome::loaded:
            return "";
        case outcome::bad_depth:
            return "Only 8bits/pixel PCX files supported!";
        case outcome::bad_dimensions:
            return "Only 320*200 PCX files supported!";
        case outcome::bad_planes:
            return "Only 256 color PCX files supported!";
        case outcome::short_lines:
            return "PCX file is damaged, its lines are too short!";
        case outcome::truncated:
            return "PCX file is damaged, it ends too early!";
    }
    return "";
}

// Whether the reader refuses the file before it stores any pixel.
constexpr bool refused_in_header(outcome result) {
    return result != outcome::loaded && result != outcome::truncated;
}

namespace reading {

using file_bytes = std::span<const std::uint8_t>;

inline int word_at(file_bytes file, std::size_t at) {
    return file[at] + 256 * file[at + 1];
}

// One thing the reader asks of the header: the file holds its bytes up to `end` and they
// pass, or the file is refused for `refusal`. A file that ends before `end` fails it,
// whatever the bytes it does hold say.
struct header_check {
    std::size_t end;
    outcome refusal;
    bool (*passes)(file_bytes file);
};

// In the reader's order; the first that fails gives the outcome. The sizes are taken as
// plain differences of the words, with no wrap past 65,535.
inline constexpr std::array<header_check, 5> header_checks{{
    {bits_per_pixel_at + 1, outcome::bad_depth,
     [](file_bytes file) { return file[bits_per_pixel_at] == 8; }},
    {ymax_at + 2, outcome::bad_dimensions,
     [](file_bytes file) {
         return word_at(file, xmax_at) - word_at(file, xmin_at) == int{width} - 1 &&
                word_at(file, ymax_at) - word_at(file, ymin_at) == int{height} - 1;
     }},
    {planes_at + 1, outcome::bad_planes, [](file_bytes file) { return file[planes_at] == 1; }},
    {bytes_per_line_at + 2, outcome::short_lines,
     [](file_bytes file) { return word_at(file, bytes_per_line_at) >= int{width}; }},
    // The rest of the header needs only to be there.
    {pcx_header_bytes, outcome::truncated, [](file_bytes) { return true; }},
}};

// A stretch of equal pixels among the places of the rows laid end to end: it begins
// where the one before it ends, the first at place 0. No place lies past 200 x 65,535.
struct stretch {
    std::uint32_t end;
    std::uint8_t value;
};

// The stretches that image data codes, among `places` places, `line` a row, written at
// the start of `found`, which holds a stretch for every byte of `data`; gives how many.
// Codes 0xC0 to 0xFF are runs of 0 to 63 of the byte after them, every other byte a pixel
// of its own value. A run stops at the end of the row it starts in, and a run of none
// makes no stretch. The cursor stops once every place is covered, or at the last code
// the data holds whole.
inline std::size_t find_stretches(file_bytes data, std::size_t line, std::size_t places,
                                  std::span<stretch> found) {
    std::size_t count_found = 0;
    std::size_t place = 0;
    std::size_t row_end = line;  // of the row that `place` lies in
    for (std::size_t at = 0; place < places && at < data.size();) {
        const std::uint8_t code = data[at];
        const bool run = code >= run_flag;
        if (run && at + 1 == data.size()) {
            break;
        }
        const std::size_t count = run ? code - run_flag : 1;
        const std::uint8_t value = run ? data[at + 1] : code;
        at += run ? 2 : 1;
        const std::size_t end = std::min(place + count, row_end);
        if (end > place) {
            found[count_found++] = {static_cast<std::uint32_t>(end), value};
        }
        place = end;
        if (place == row_end) {
            row_end += line;
        }
    }
    return count_found;
}

}  // namespace reading

// Decodes `file` into `picture` (at least 320 x 200 bytes) as tileput must. After a
// refusal in the header the picture is untouched; after a truncation it holds the pixels
// whose places the data reached, the rest untouched.
inline outcome load(std::span<const std::uint8_t> file, std::span<std::uint8_t> picture) {
    for (const reading::header_check& check : reading::header_checks) {
        if (file.size() < check.end || !check.passes(file)) {
            return check.refusal;
        }
    }
    const auto line = static_cast<std::size_t>(reading::word_at(file, bytes_per_line_at));
    const std::size_t places = height * line;
    const reading::file_bytes data = file.subspan(pcx_header_bytes);
    // Kept from file to file, for the fuzz target that loads a great many.
    thread_local std::vector<reading::stretch> room;
    if (room.size() < data.size()) {
        room.resize(data.size());
    }
    const std::span<const reading::stretch> found =
        std::span(room).first(reading::find_stretches(data, line, places, room));
    const std::size_t reached = found.empty() ? 0 : found.back().end;
    // Pixel (x, y) lies at place y x line + x, and takes the value of the stretch that
    // covers that place; the places rise, and so does that stretch.
    std::size_t covering = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t first = y * line;
        const std::size_t kept = reached > first ? std::min(width, reached - first) : 0;
        const auto row = picture.subspan(y * width, width);
        for (std::size_t x = 0; x < kept; ++x) {
            while (found[covering].end <= first + x) {
                ++covering;
            }
            row[x] = found[covering].value;
        }
        if (kept < width) {
            return outcome::truncated;
        }
    }
    return reached == places ? outcome::loaded : outcome::truncated;
}

// The pixels of a file as tilegrab must write it, or what keeps it from being one.
struct written_picture {
    std::vector<std::uint8_t> pixels;
    std::string fault;  // empty when the file is a well-formed picture
};

// Reads a file as tilegrab must write it: its exact header and trailer, and rows whose
// codes cover exactly 320 pixels each, no run of none, no run across a row's end, and
// nothing between the last row and the trailer.
inline written_picture decode_written(std::span<const std::uint8_t> file) {
    written_picture picture;
    if (file.size() < pcx_header_bytes + pcx_trailer_bytes) {
        picture.fault = "too short: " + std::to_string(file.size()) + " bytes";
        return picture;
    }
    if (!std::ranges::equal(file.first(pcx_header_bytes), tilegrab_header())) {
        picture.fault = "header differs";
        return picture;
    }
    if (!std::ranges::equal(file.last(pcx_trailer_bytes), tilegrab_trailer())) {
        picture.fault = "trailing palette differs";
        return picture;
    }
    const auto data =
        file.subspan(pcx_header_bytes, file.size() - pcx_header_bytes - pcx_trailer_bytes);
    std::size_t at = 0;
    picture.pixels.reserve(pixel_count);
    for (std::size_t y = 0; y < height; ++y) {
        std::size_t x = 0;
        while (x < width) {
            if (at >= data.size()) {
                picture.fault = "image data ends in row " + std::to_string(y);
                return picture;
            }
            const std::uint8_t code = data[at++];
            std::size_t count = 1;
            std::uint8_t value = code;
            if (code >= run_flag) {
                count = code - run_flag;
                if (count == 0 || at >= data.size()) {
                    picture.fault = "bad run in row " + std::to_string(y);
                    return picture;
                }
                value = data[at++];
            }
            if (x + count > width) {
                picture.fault = "run crosses the end of row " + std::to_string(y);
                return picture;
            }
            picture.pixels.insert(picture.pixels.end(), count, value);
            x += count;
        }
    }
    if (at != data.size()) {
        picture.fault = std::to_string(data.size() - at) + " bytes behind the last row";
    }
    return picture;
}

}  // namespace model
