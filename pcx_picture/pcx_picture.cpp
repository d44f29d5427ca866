// The PCX picture file: its header, the writer and the reader, around the codec of its
// image data (pcx_codec.hpp, and the fast paths in pcx_picture/fast/ that give the same
// bytes and pixels).
#include "pcx_picture.hpp"

#include <algorithm>
#include <array>

#include "conversions/conversions.hpp"
#include "file_io/file_io.hpp"

namespace {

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

// Parses the header, as far as the file holds it, and checks it. None when it passes, with
// `bytes_per_line` set; else the refusal.
[[nodiscard]] pcx_refusal read_header(std::span<const std::uint8_t> file, int& bytes_per_line) {
    std::array<std::uint8_t, pcx_header_size> bytes{};
    const std::size_t present = std::min(file.size(), bytes.size());
    std::copy_n(file.begin(), present, bytes.begin());
    const pcx_header header = parse_pcx_header(bytes);
    bytes_per_line = header.bytes_per_line;
    return check_values_header(header, present);
}

}  // namespace

// ---- Writer --------------------------------------------------------------------------

std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                          std::span<std::uint8_t> pcx_file, const value_colours& colours) {
    pcx_header header = written_header;
    std::copy(colours.begin(), colours.end(), header.palette.begin());
    put_pcx_header(header, pcx_file.first<pcx_header_size>());
    const auto image_data = pcx_file.subspan(pcx_header_size);
    const std::size_t length =
        pcx_header_size + chosen_conversions().encode_image(raw_picture, image_data);
    const auto trailer = pcx_file.subspan(length, pcx_trailer_size);
    trailer[0] = pcx_palette_marker;
    std::copy(pal.begin(), pal.end(), trailer.begin() + 1);
    std::copy(colours.begin(), colours.end(), trailer.begin() + 1);
    std::fill(trailer.begin() + 1 + pal.size(), trailer.end(), std::uint8_t{0});
    return length + pcx_trailer_size;
}

int write_pcxfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                  std::span<std::uint8_t> pcx_file, const value_colours& colours) {
    const std::size_t length = build_pcxfile(raw_picture, pcx_file, colours);
    return write_new_file(path, pcx_file.first(length));
}

// ---- Reader --------------------------------------------------------------------------

int read_picture_file(const std::string& path, file_bytes& bytes) {
    return read_file(path, pcx_read_whole_limit, pcx_values_read_limit, bytes);
}

pcx_refusal read_pcx_values(std::span<const std::uint8_t> file,
                            std::span<std::uint8_t> raw_picture) {
    int bytes_per_line = 0;
    if (const pcx_refusal refusal = read_header(file, bytes_per_line);
        refusal != pcx_refusal::none) {
        return refusal;
    }
    // A file cut short is refused: it would fill the rest of the page with colour 0.
    std::size_t taken = 0;
    const int cut_short = chosen_conversions().decode_image(file.subspan(pcx_header_size),
                                                            bytes_per_line, raw_picture, taken);
    return cut_short == 0 ? pcx_refusal::none : pcx_refusal::truncated;
}

pcx_refusal read_pcx_values(const file_bytes& file, std::span<std::uint8_t> raw_picture) {
    const pcx_refusal refusal = read_pcx_values(file.head, raw_picture);
    return refusal == pcx_refusal::truncated && !file.whole() ? pcx_refusal::too_large : refusal;
}

pcx_refusal load_pcxfile(const std::string& path, std::span<std::uint8_t> raw_picture) {
    file_bytes bytes;
    // The fuzz targets read from memory; the end-to-end tests open missing pictures.
    if (read_picture_file(path, bytes) != 0) {
        return pcx_refusal::not_found;
    }
    return read_pcx_values(bytes, raw_picture);
}
