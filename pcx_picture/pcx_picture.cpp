#include "pcx_picture.hpp"

#include <algorithm>
#include <cstring>

#include "file_io/file_io.hpp"
#include "rom_image/rom_image.hpp"

namespace {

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

constexpr std::uint8_t run_flag = 0xC0;  // both top bits set: a run code
constexpr std::uint8_t run_count_mask = 0x3F;
constexpr unsigned max_run = 63;

constexpr int width = static_cast<int>(picture_width);
constexpr int height = static_cast<int>(picture_height);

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

std::size_t emit_run(std::span<std::uint8_t> out, std::size_t at, unsigned length,
                     std::uint8_t value) {
    if (length > 1 || (value & run_flag) == run_flag) {
        out[at++] = static_cast<std::uint8_t>(run_flag | length);
    }
    out[at++] = value;
    return at;
}

int refuse(const char* reason) {
    std::printf("Failed!\n%s", reason);
    return 1;
}

void skip(byte_reader& file, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        file.get();
    }
}

// Decodes one row of `bytes_per_line` pixels, keeping the first 320; 1 when the file
// ends before the row is complete.
int decode_row(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> row) {
    int x = 0;
    while (x < bytes_per_line) {
        const int code = file.get();
        if (code < 0) {
            return 1;
        }
        int count = 1;
        int value = code;
        if ((code & run_flag) == run_flag) {
            count = code & run_count_mask;
            value = file.get();
            if (value < 0) {
                return 1;
            }
        }
        if (x < width) {
            const int stored = std::min(count, width - x);
            std::fill_n(row.begin() + x, stored, static_cast<std::uint8_t>(value));
        }
        x += count;
    }
    return 0;
}

}  // namespace

std::size_t byte_reader::refill() {
    next_ = 0;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    return end_;
}

int pack_igetw(byte_reader& file) {
    const int low = file.get();
    if (low < 0) {
        return -1;
    }
    const int high = file.get();
    if (high < 0) {
        return -1;
    }
    return low | (high << 8);
}

std::int32_t pack_igetl(byte_reader& file) {
    std::uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        const int byte = file.get();
        if (byte < 0) {
            return -1;
        }
        value |= static_cast<std::uint32_t>(byte) << shift;
    }
    return static_cast<std::int32_t>(value);
}

std::size_t encode_row(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    std::size_t at = 0;
    std::uint8_t value = row[0];
    unsigned length = 1;
    for (std::size_t x = 1; x < picture_width; ++x) {
        if (row[x] == value && length < max_run) {
            ++length;
        } else {
            at = emit_run(out, at, length, value);
            value = row[x];
            length = 1;
        }
    }
    return emit_run(out, at, length, value);
}

std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                          std::span<std::uint8_t> pcx_file) {
    build_header(pcx_file.first(pcx_header_size));
    std::size_t length = pcx_header_size;
    for (std::size_t y = 0; y < picture_height; ++y) {
        length += encode_row(raw_picture.subspan(y * picture_width, picture_width),
                             pcx_file.subspan(length, pcx_max_row_size));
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

int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    byte_reader in(file);
    skip(in, ignored_leading_bytes);
    if (static_cast<std::uint8_t>(in.get()) != bits_per_pixel) {
        return refuse(bad_depth_reason);
    }
    const int xmin = pack_igetw(in);
    const int ymin = pack_igetw(in);
    const int xmax = pack_igetw(in);
    const int ymax = pack_igetw(in);
    if (xmax - xmin + 1 != width || ymax - ymin + 1 != height) {
        return refuse(bad_dimensions_reason);
    }
    pack_igetl(in);  // the resolution says nothing about the pixels
    skip(in, ignored_palette_bytes);
    if (in.get() != plane_count) {
        return refuse(bad_planes_reason);
    }
    // Shorter lines, or none, would leave pixels of the previous picture in the page.
    const int bytes_per_line = pack_igetw(in);
    if (bytes_per_line < width) {
        return refuse(short_lines_reason);
    }
    for (std::size_t i = 0; i < header_rest_size; ++i) {
        if (in.get() < 0) {
            return refuse(truncated_reason);
        }
    }
    // A file cut short would fill the rest of the page with colour 0.
    for (std::size_t y = 0; y < picture_height; ++y) {
        if (decode_row(in, bytes_per_line, raw_picture.subspan(y * picture_width, picture_width)) !=
            0) {
            return refuse(truncated_reason);
        }
    }
    return 0;
}

int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture) {
    unique_file in = open_for_reading(path);
    if (!in) {
        std::printf("Failed!\nCouldn't find file: %s", path.c_str());
        return 1;
    }
    // The reader buffers for itself.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return read_pcxfile(in.get(), raw_picture);
}
