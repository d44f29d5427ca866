// The PCX picture in plain code: the header, the writer and the reader, one loop for each
// rule of the format. The fast paths in pcx_picture/fast/ give the same bytes and pixels.
#include "pcx_picture.hpp"

#include <algorithm>
#include <array>

#include "file_io/file_io.hpp"
#include "pcx_picture/fast/decoder.hpp"
#include "pcx_picture/fast/encoder.hpp"

namespace {

// Set by the build (CMake option TILES_FAST_PATHS): whether the writer and the reader take
// the fast paths of pcx_picture/fast/ or the plain code below.
constexpr bool fast_paths = TILES_FAST_PATHS;

constexpr int width = static_cast<int>(picture_width);

// ---- Header --------------------------------------------------------------------------

// The header of every picture that tilegrab writes.
constexpr pcx_header written_header = {
    .manufacturer = pcx_manufacturer,
    .version = pcx_version,
    .encoding = pcx_run_length_encoding,
    .bits_per_pixel = pcx_value_bits,
    .xmin = 0,
    .ymin = 0,
    .xmax = picture_width - 1,
    .ymax = picture_height - 1,
    .horizontal_resolution = picture_width,
    .vertical_resolution = picture_height,
    .palette = pal,
    .planes = pcx_value_planes,
    .bytes_per_line = picture_width,
};

// Reads the header strictly in order, as far as the file holds it, and checks it. None
// when it passes, with `bytes_per_line` set; else the refusal.
[[nodiscard]] pcx_refusal read_header(byte_reader& in, int& bytes_per_line) {
    std::array<std::uint8_t, pcx_header_size> bytes{};
    std::size_t present = 0;
    while (present < bytes.size()) {
        const int byte = in.get();
        if (byte < 0) {
            break;
        }
        bytes[present++] = static_cast<std::uint8_t>(byte);
    }
    const pcx_header header = parse_pcx_header(bytes);
    bytes_per_line = header.bytes_per_line;
    return check_values_header(header, present);
}

}  // namespace

// ---- Writer --------------------------------------------------------------------------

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

std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                          std::span<std::uint8_t> pcx_file) {
    put_pcx_header(written_header, pcx_file.first<pcx_header_size>());
    const auto image_data = pcx_file.subspan(pcx_header_size);
    std::size_t length = pcx_header_size;
    if constexpr (fast_paths) {
        length += fast::encode_image(raw_picture, image_data);
    } else {
        length += encode_image(raw_picture, image_data);
    }
    const auto trailer = pcx_file.subspan(length, pcx_trailer_size);
    trailer[0] = pcx_palette_marker;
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
// code. 1 when the file ends first.
[[nodiscard]] int decode_row(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> row) {
    int x = 0;
    while (x < bytes_per_line) {
        const int code = file.get();
        if (code < 0) {
            return 1;
        }
        int count = 1;
        int value = code;
        if (is_run_code(code)) {
            count = code & run_count_mask;
            value = file.get();
            if (value < 0) {
                return 1;
            }
        }
        for (int i = 0; i < count; ++i, ++x) {
            if (x < width) {
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return 0;
}

}  // namespace

int decode_image(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> raw_picture) {
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        if (decode_row(file, bytes_per_line, row) != 0) {
            return 1;
        }
    }
    return 0;
}

pcx_refusal read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    byte_reader in(file);
    int bytes_per_line = 0;
    if (const pcx_refusal refusal = read_header(in, bytes_per_line); refusal != pcx_refusal::none) {
        return refusal;
    }
    // A file cut short is refused: it would fill the rest of the page with colour 0.
    int cut_short = 0;
    if constexpr (fast_paths) {
        cut_short = fast::decode_image(in, bytes_per_line, raw_picture);
    } else {
        cut_short = decode_image(in, bytes_per_line, raw_picture);
    }
    return cut_short == 0 ? pcx_refusal::none : pcx_refusal::truncated;
}

int read_pcxfile(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    if (const pcx_refusal refusal = read_pcx_values(file, raw_picture);
        refusal != pcx_refusal::none) {
        std::printf("Failed!\n%s", refusal_message(refusal));
        return 1;
    }
    return 0;
}

int load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture) {
    unique_file in = open_for_reading(path);
    // The fuzz targets read from memory; the end-to-end tests open missing pictures.
    if (!in) {
        std::printf("Failed!\n%s%s", refusal_message(pcx_refusal::not_found), path.c_str());
        return 1;
    }
    // The reader buffers for itself.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return read_pcxfile(in.get(), raw_picture);
}
