// The PCX picture in plain code: the header, the writer and the reader, one loop for each
// rule of the format. The fast paths in pcx_picture/fast/ give the same bytes and pixels.
#include "pcx_picture.hpp"

#include <algorithm>
#include <array>

#include "file_io/file_io.hpp"
#include "pcx_picture/fast/decoder.hpp"
#include "pcx_picture/fast/encoder.hpp"
#include "pcx_picture/pcx_codes.hpp"
#include "rom_image/rom_image.hpp"

namespace {

// Set by the build (CMake option TILES_FAST_PATHS): whether the writer and the reader take
// the fast paths of pcx_picture/fast/ or the plain code below.
constexpr bool fast_paths = TILES_FAST_PATHS;

constexpr std::size_t manufacturer_offset = 0;
constexpr std::size_t version_offset = 1;
constexpr std::size_t encoding_offset = 2;
constexpr std::size_t bits_per_pixel_offset = 3;
constexpr std::size_t xmax_offset = 8;
constexpr std::size_t ymax_offset = 10;
constexpr std::size_t hres_offset = 12;
constexpr std::size_t vres_offset = 14;
constexpr std::size_t header_palette_offset = 16;
constexpr std::size_t planes_offset = 65;
constexpr std::size_t bytes_per_line_offset = 66;
constexpr std::size_t header_rest_size = 60;       // bytes 68 to 127
constexpr std::size_t ignored_leading_bytes = 3;   // manufacturer, version, encoding
constexpr std::size_t ignored_palette_bytes = 49;  // 16-colour palette and reserved byte

constexpr std::uint8_t manufacturer_mark = 0x0A;
constexpr std::uint8_t pcx_version = 5;
constexpr std::uint8_t run_length_encoding = 1;
constexpr std::uint8_t bits_per_pixel = 8;
constexpr std::uint8_t plane_count = 1;
constexpr std::uint8_t palette_marker = 0x0C;

constexpr int width = static_cast<int>(picture_width);
constexpr int height = static_cast<int>(picture_height);

// ---- Header --------------------------------------------------------------------------

void put_word(std::span<std::uint8_t> bytes, std::size_t offset, unsigned value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFFU);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void build_header(std::span<std::uint8_t> header) {
    std::fill(header.begin(), header.end(), std::uint8_t{0});
    header[manufacturer_offset] = manufacturer_mark;
    header[version_offset] = pcx_version;
    header[encoding_offset] = run_length_encoding;
    header[bits_per_pixel_offset] = bits_per_pixel;
    put_word(header, xmax_offset, picture_width - 1);
    put_word(header, ymax_offset, picture_height - 1);
    put_word(header, hres_offset, picture_width);
    put_word(header, vres_offset, picture_height);
    std::copy(pal.begin(), pal.end(), header.begin() + header_palette_offset);
    header[planes_offset] = plane_count;
    put_word(header, bytes_per_line_offset, picture_width);
}

// Bytes that say nothing the reader needs. A file that ends among them gives -1 to the
// reads that follow too, and those tell it.
void skip(byte_reader& file, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        static_cast<void>(file.get());
    }
}

// Reads the header and checks, in this order, what the reader needs of it: 8 bits per
// pixel, 320 x 200 pixels, one plane, lines of at least 320 bytes, the header whole. Nothing
// when it passes, with `bytes_per_line` set; else the reason.
[[nodiscard]] const char* read_header(byte_reader& in, int& bytes_per_line) {
    skip(in, ignored_leading_bytes);
    if (static_cast<std::uint8_t>(in.get()) != bits_per_pixel) {
        return bad_depth_reason;
    }
    const int xmin = pack_igetw(in);
    const int ymin = pack_igetw(in);
    const int xmax = pack_igetw(in);
    const int ymax = pack_igetw(in);
    if (xmax - xmin + 1 != width || ymax - ymin + 1 != height) {
        return bad_dimensions_reason;
    }
    // The resolution says nothing about the pixels; a file that ends in it is told by the
    // reads that follow.
    static_cast<void>(pack_igetl(in));
    skip(in, ignored_palette_bytes);
    if (in.get() != plane_count) {
        return bad_planes_reason;
    }
    // Shorter lines, or none, would leave pixels of the previous picture in the page.
    bytes_per_line = pack_igetw(in);
    if (bytes_per_line < width) {
        return short_lines_reason;
    }
    for (std::size_t i = 0; i < header_rest_size; ++i) {
        if (in.get() < 0) {
            return truncated_reason;
        }
    }
    return nullptr;
}

}  // namespace

// ---- Writer --------------------------------------------------------------------------

namespace {

// Writes the codes of a run of 1 to 63 pixels at out[at]: a count byte, left out for a
// single pixel whose value cannot be taken for one, then the value; gives where they end.
[[nodiscard]] std::size_t put_run(std::span<std::uint8_t> out, std::size_t at, std::size_t length,
                                  std::uint8_t value) {
    if (length > 1 || (value & run_flag) == run_flag) {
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

std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                          std::span<std::uint8_t> pcx_file) {
    build_header(pcx_file.first(pcx_header_size));
    const auto image_data = pcx_file.subspan(pcx_header_size);
    std::size_t length = pcx_header_size;
    if constexpr (fast_paths) {
        length += fast::encode_image(raw_picture, image_data);
    } else {
        length += encode_image(raw_picture, image_data);
    }
    const auto trailer = pcx_file.subspan(length, pcx_trailer_size);
    trailer[0] = palette_marker;
    std::copy(pal.begin(), pal.end(), trailer.begin() + 1);
    std::fill(trailer.begin() + 1 + pal.size(), trailer.end(), std::uint8_t{0});
    return length + pcx_trailer_size;
}

int write_pcxfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                  std::span<std::uint8_t> pcx_file) {
    const std::size_t length = build_pcxfile(raw_picture, pcx_file);
    unique_file out = open_for_writing(path);
    if (!out) {
        return 1;
    }
    const int written = write_block(out.get(), pcx_file.first(length));
    const int closed = close_file(out);
    return written != 0 || closed != 0 ? 1 : 0;
}

// ---- Reader --------------------------------------------------------------------------

namespace {

// Decodes one row: codes until `bytes_per_line` pixels, of which the first 320 are kept. A
// run that goes past the end of the line is cut there; the next row starts with the next
// code. False when the file ends first.
[[nodiscard]] bool decode_row(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> row) {
    int x = 0;
    while (x < bytes_per_line) {
        const int code = file.get();
        if (code < 0) {
            return false;
        }
        int count = 1;
        int value = code;
        if ((code & run_flag) == run_flag) {
            count = code & run_count_mask;
            value = file.get();
            if (value < 0) {
                return false;
            }
        }
        for (int i = 0; i < count; ++i, ++x) {
            if (x < width) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return true;
}

}  // namespace

bool decode_image(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> raw_picture) {
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        if (!decode_row(file, bytes_per_line, row)) {
            return false;
        }
    }
    return true;
}

const char* read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    byte_reader in(file);
    int bytes_per_line = 0;
    if (const char* reason = read_header(in, bytes_per_line); reason != nullptr) {
        return reason;
    }
    // A file cut short is refused: it would fill the rest of the page with colour 0.
    bool whole = false;
    if constexpr (fast_paths) {
        whole = fast::decode_image(in, bytes_per_line, raw_picture);
    } else {
        whole = decode_image(in, bytes_per_line, raw_picture);
    }
    return whole ? nullptr : truncated_reason;
}

int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    if (const char* reason = read_pcx_values(file, raw_picture); reason != nullptr) {
        std::printf("Failed!\n%s", reason);
        return 1;
    }
    return 0;
}

int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture) {
    unique_file in = open_for_reading(path);
    // The fuzz targets read from memory; the end-to-end tests open missing pictures.
    if (!in) {
        std::printf("Failed!\n%s%s", not_found_reason, path.c_str());
        return 1;
    }
    // The reader buffers for itself.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return read_pcxfile(in.get(), raw_picture);
}
