// The PCX file read plainly, a byte at a time, kept apart from the programs' own code:
// as tileput reads it, with its outcome and reasons, and as tilegrab must write it.
#pragma once

#include <algorithm>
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

class cursor {
  public:
    explicit cursor(std::span<const std::uint8_t> file) : file_(file) {}

    // The next byte, or -1 past the end.
    int get() { return at_ < file_.size() ? file_[at_++] : -1; }

    int word() {
        const int low = get();
        if (low < 0) {
            return -1;
        }
        const int high = get();
        return high < 0 ? -1 : low | (high << 8);
    }

  private:
    std::span<const std::uint8_t> file_;
    std::size_t at_ = 0;
};

// Decodes one row of `bytes_per_line` pixels, keeping the first 320; false when the
// file ends before the row is complete.
inline bool decode_row(cursor& in, int bytes_per_line, std::span<std::uint8_t> row) {
    int x = 0;
    while (x < bytes_per_line) {
        const int code = in.get();
        if (code < 0) {
            return false;
        }
        int count = 1;
        int value = code;
        if ((code & run_flag) == run_flag) {
            count = code & count_mask;
            value = in.get();
            if (value < 0) {
                return false;
            }
        }
        for (int i = 0; i < count; ++i, ++x) {
            if (x < static_cast<int>(width)) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return true;
}

// Decodes `file` into `picture` (at least 320 x 200 bytes) as tileput must. After a
// refusal in the header the picture is untouched; after a truncation it holds what was
// decoded before the end.
inline outcome load(std::span<const std::uint8_t> file, std::span<std::uint8_t> picture) {
    constexpr int bits_per_pixel = 8;
    constexpr int planes = 1;
    constexpr std::size_t ignored_before_planes = planes_at - (ymax_at + 2);
    constexpr std::size_t header_rest = pcx_header_bytes - (bytes_per_line_at + 2);

    cursor in(file);
    for (std::size_t i = 0; i < bits_per_pixel_at; ++i) {
        in.get();
    }
    if ((in.get() & 0xFF) != bits_per_pixel) {
        return outcome::bad_depth;
    }
    const int xmin = in.word();
    const int ymin = in.word();
    const int xmax = in.word();
    const int ymax = in.word();
    if (xmax - xmin + 1 != static_cast<int>(width) || ymax - ymin + 1 != static_cast<int>(height)) {
        return outcome::bad_dimensions;
    }
    for (std::size_t i = 0; i < ignored_before_planes; ++i) {
        in.get();
    }
    if (in.get() != planes) {
        return outcome::bad_planes;
    }
    const int bytes_per_line = in.word();
    if (bytes_per_line < static_cast<int>(width)) {
        return outcome::short_lines;
    }
    for (std::size_t i = 0; i < header_rest; ++i) {
        if (in.get() < 0) {
            return outcome::truncated;
        }
    }
    for (std::size_t y = 0; y < height; ++y) {
        if (!decode_row(in, bytes_per_line, picture.subspan(y * width, width))) {
            return outcome::truncated;
        }
    }
    return outcome::loaded;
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
            if ((code & run_flag) == run_flag) {
                count = code & count_mask;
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
