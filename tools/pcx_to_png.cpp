// Turns a 320 x 200 picture written by tilegrab into a PNG file, for pages shown on the
// web. Pixel values 0 to 15 take the colours of the CGA palette, the rest are black; each
// pixel can be drawn as a square of SCALE x SCALE pixels.
//
// Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

constexpr unsigned max_scale = 16;
constexpr std::size_t palette_entries = 256;
constexpr std::size_t cga_colours = pal.size() / 3;

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t bit_depth = 8;
constexpr std::uint8_t indexed_colour = 3;
constexpr std::uint8_t no_filter = 0;
// A stored deflate block holds at most this many bytes.
constexpr std::size_t max_stored_block = 65535;
constexpr std::uint32_t adler_modulus = 65521;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_crc_table();

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t b : bytes) {
        c = crc_table[(c ^ b) & 0xFFU] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % adler_modulus;
        b = (b + a) % adler_modulus;
    }
    return (b << 16) | a;
}

void put_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Appends a chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
    put_big_endian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_big_endian(out, crc32(std::span(out).subspan(type_start)));
}

// A zlib stream that keeps the data as stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    std::size_t at = 0;
    do {
        const std::size_t length = std::min(max_stored_block, data.size() - at);
        const bool last = at + length == data.size();
        out.push_back(last ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(length);
        const auto nlen = static_cast<std::uint16_t>(~len);
        out.push_back(static_cast<std::uint8_t>(len & 0xFFU));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.push_back(static_cast<std::uint8_t>(nlen & 0xFFU));
        out.push_back(static_cast<std::uint8_t>(nlen >> 8));
        const auto block = data.subspan(at, length);
        out.insert(out.end(), block.begin(), block.end());
        at += length;
    } while (at < data.size());
    put_big_endian(out, adler32(data));
    return out;
}

// The picture's rows, each enlarged `scale` times and led by its filter byte.
std::vector<std::uint8_t> scanlines(std::span<const std::uint8_t> picture, unsigned scale) {
    std::vector<std::uint8_t> lines;
    lines.reserve(picture_height * scale * (1 + picture_width * scale));
    for (std::size_t y = 0; y < picture_height; ++y) {
        std::vector<std::uint8_t> line = {no_filter};
        for (std::size_t x = 0; x < picture_width; ++x) {
            line.insert(line.end(), scale, picture[y * picture_width + x]);
        }
        for (unsigned copy = 0; copy < scale; ++copy) {
            lines.insert(lines.end(), line.begin(), line.end());
        }
    }
    return lines;
}

std::vector<std::uint8_t> build_png(std::span<const std::uint8_t> picture, unsigned scale) {
    std::vector<std::uint8_t> png(png_signature.begin(), png_signature.end());

    std::vector<std::uint8_t> header;
    put_big_endian(header, static_cast<std::uint32_t>(picture_width * scale));
    put_big_endian(header, static_cast<std::uint32_t>(picture_height * scale));
    header.insert(header.end(), {bit_depth, indexed_colour, 0, 0, 0});
    put_chunk(png, "IHDR", header);

    // Values beyond the CGA colours stay black.
    std::vector<std::uint8_t> palette(palette_entries * 3, 0);
    std::copy(pal.begin(), pal.end(), palette.begin());
    static_assert(cga_colours == 16);
    put_chunk(png, "PLTE", palette);

    put_chunk(png, "IDAT", zlib_stored(scanlines(picture, scale)));
    put_chunk(png, "IEND", {});
    return png;
}

// The scale from its decimal text: 1 to max_scale, or 0 when the text is anything else.
unsigned parse_scale(std::string_view text) {
    unsigned value = 0;
    if (text.empty() || text.size() > 2) {
        return 0;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max_scale ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 3 || args.size() > 4) {
        std::printf("Usage: pcx_to_png PICTURE.PCX OUTPUT.PNG [SCALE]\n");
        return 1;
    }
    const unsigned scale = args.size() == 4 ? parse_scale(args[3]) : 1;
    if (scale == 0) {
        std::printf("The scale must be a whole number from 1 to %u.\n", max_scale);
        return 1;
    }
    std::vector<std::uint8_t> picture(raw_picture_size, 0);
    if (load_pcxfile(args[1], picture) != 0) {
        std::printf("\n");
        return 2;
    }
    const std::vector<std::uint8_t> png = build_png(picture, scale);
    unique_file out = open_for_writing(args[2]);
    if (!out || write_block(out.get(), png) != 0 || close_file(out) != 0) {
        std::printf("Cannot write %s\n", args[2].c_str());
        return 3;
    }
    return 0;
}
