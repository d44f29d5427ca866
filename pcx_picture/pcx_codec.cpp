#include "pcx_picture/pcx_codec.hpp"

#include <algorithm>

#include "pcx_picture/pcx_codes.hpp"
#include "picture_geometry/picture_geometry.hpp"

namespace {

// Writes the codes of a run of 1 to 63 pixels at out[at]: a count byte, left out for a
// single pixel whose value cannot be taken for one, then the value; gives where they end.
[[nodiscard]] std::size_t put_run(std::span<std::uint8_t> out, std::size_t at, std::size_t length,
                                  std::uint8_t value) {
    if (length > 1 || is_run_code(value)) {
        out[at++] = static_cast<std::uint8_t>(run_flag | length);
    }
    out[at++] = value;
    return at;
}

}  // namespace

std::size_t encode_row(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    std::size_t at = 0;
    std::size_t x = 0;
    while (x < picture_width) {
        const std::uint8_t value = row[x];
        std::size_t length = 1;
        while (x + length < picture_width && length < max_run && row[x + length] == value) {
            ++length;
        }
        at = put_run(out, at, length, value);
        x += length;
    }
    return at;
}

std::size_t encode_image(std::span<const std::uint8_t> raw_picture,
                         std::span<std::uint8_t> image_data) {
    std::size_t length = 0;
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        length += encode_row(row, image_data.subspan(length, pcx_max_row_size));
    }
    return length;
}

int decode_line(std::span<const std::uint8_t> data, std::size_t& at, std::size_t line_bytes,
                std::span<std::uint8_t> kept, std::size_t x) {
    const auto kept_at = [&](std::size_t column) {
        return kept.begin() + static_cast<std::ptrdiff_t>(std::min(column, kept.size()));
    };
    while (x < line_bytes) {
        pcx_code code;
        if (!take_code(data, at, code)) {
            return 1;
        }
        const std::size_t end = std::min(x + code.count, line_bytes);
        std::fill(kept_at(x), kept_at(end), code.value);
        x = end;
    }
    return 0;
}

int decode_image(std::span<const std::uint8_t> codes, int bytes_per_line,
                 std::span<std::uint8_t> raw_picture, std::size_t& taken) {
    std::size_t at = 0;
    const auto line_bytes = static_cast<std::size_t>(std::max(bytes_per_line, 0));
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        if (decode_line(codes, at, line_bytes, row) != 0) {
            return 1;
        }
    }
    taken = at;
    return 0;
}
