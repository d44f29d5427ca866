#include "pcx_picture.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "file_io/file_io.hpp"
#include "pcx_picture/code_block.hpp"
#include "pcx_picture/pcx_codes.hpp"
#include "rom_image/fast/byte_words.hpp"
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

// Bytes that say nothing the reader needs. A file that ends among them gives -1 to the
// reads that follow too, and those tell it.
void skip(byte_reader& file, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        static_cast<void>(file.get());
    }
}

// Where a row's decoding stands: the next column, and how many of the buffered bytes the
// codes decoded so far have taken.
struct row_position {
    int x = 0;
    std::size_t taken = 0;
};

// Codes are looked at 64 bytes at a time.
constexpr std::size_t block_bytes = code_block_bytes;

// The longest run and one more: stores of this fixed size need no branch on the count,
// which a mix of long and short runs would keep mispredicting.
constexpr std::size_t run_store = max_run + 1;
// Every store of the long line is whole, so the last row's end is left to the row decoder.
constexpr std::size_t last_line_start = picture_pixels - run_store;
// No block holds codes for more pixels than this.
constexpr std::size_t most_block_pixels = block_bytes * max_run;

// Stores the pixels of one code from column x, which is at least eight columns before the
// end of the line: as many copies of the value as the longest run where that still ends
// inside the line, else eight, or more for a longer run. The copies beyond its count are
// overwritten by the codes that follow.
void store_code(std::span<std::uint8_t> row, std::size_t x, std::size_t count, std::uint8_t value,
                std::size_t line_end) {
    const auto at = row.begin() + static_cast<std::ptrdiff_t>(x);
    if (x + run_store <= line_end) {
        std::fill_n(at, run_store, value);
        return;
    }
    std::fill_n(at, word_bytes, value);
    if (count > word_bytes) {
        const std::size_t stored = std::min(count, picture_width - x);
        std::fill_n(at + static_cast<std::ptrdiff_t>(word_bytes), stored - word_bytes, value);
    }
}

// Decodes the codes of whole blocks while each code's pixels start at least eight columns
// before the end of the line. The position of each code comes from the masks rather than
// from the code before it, so the processor need not wait for one code to find the next.
row_position decode_blocks(std::span<const std::uint8_t> codes, int bytes_per_line,
                           std::span<std::uint8_t> row, row_position at) {
    const auto line_end = static_cast<std::size_t>(std::clamp(bytes_per_line, 0, width));
    if (at.x < 0 || line_end < word_bytes) {
        return at;
    }
    const std::size_t last_whole_store = line_end - word_bytes;
    auto x = static_cast<std::size_t>(at.x);
    code_block block;
    while (x <= last_whole_store && at.taken + block_bytes + 1 <= codes.size()) {
        read_code_block(codes.subspan(at.taken).first<block_bytes + 1>(), block);
        std::size_t next = block.end_of_codes();
        for (std::uint64_t starts = block.starts; starts != 0; starts &= starts - 1) {
            const auto i = static_cast<unsigned>(std::countr_zero(starts));
            const std::size_t count = block.counts[i];
            store_code(row, x, count, block.values[i], line_end);
            x += count;
            if (x > last_whole_store) {
                next = block.end_of_code(i);
                break;
            }
        }
        at.taken += next;
    }
    at.x = static_cast<int>(x);
    return at;
}

// Decodes whole codes straight from the bytes that the reader holds, until the row is
// complete or the next code is not wholly there.
row_position decode_buffered(std::span<const std::uint8_t> codes, int bytes_per_line,
                             std::span<std::uint8_t> row, row_position at) {
    at = decode_blocks(codes, bytes_per_line, row, at);
    while (at.x < bytes_per_line) {
        if (at.taken == codes.size()) {
            break;
        }
        const std::uint8_t code = codes[at.taken];
        int count = 1;
        std::uint8_t value = code;
        if ((code & run_flag) == run_flag) {
            if (at.taken + 1 == codes.size()) {
                break;  // the value comes with the next block
            }
            count = code & run_count_mask;
            value = codes[at.taken + 1];
            ++at.taken;
        }
        ++at.taken;
        if (at.x < width) {
            std::fill_n(row.begin() + at.x, std::min(count, width - at.x), value);
        }
        at.x += count;
    }
    return at;
}

// Decodes one row of `bytes_per_line` pixels from column x on, keeping the first 320; 1
// when the file ends before the row is complete.
[[nodiscard]] int decode_row(byte_reader& file, int bytes_per_line, std::span<std::uint8_t> row,
                             int x = 0) {
    while (x < bytes_per_line) {
        const row_position done = decode_buffered(file.buffered(), bytes_per_line, row, {x, 0});
        file.take(done.taken);
        x = done.x;
        if (x >= bytes_per_line) {
            break;
        }
        // A code that the buffer does not hold whole: byte by byte, which refills it.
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

// Decodes the codes of one block as part of the long line decode_lines makes, until a code
// runs past the end of its row: then true, with `next` at that code. With `near_end`, also
// until x is past last_line_start, which is tested only where it can be reached.
template <bool near_end>
[[nodiscard]] bool decode_line_block(const code_block& block, std::span<std::uint8_t> picture,
                                     std::size_t& x, std::size_t& row_end, std::size_t& next) {
    for (std::uint64_t starts = block.starts; starts != 0; starts &= starts - 1) {
        const auto i = static_cast<unsigned>(std::countr_zero(starts));
        const std::size_t end = x + block.counts[i];
        if (end > row_end) {
            next = i;
            return true;
        }
        // The copies beyond the code's count are overwritten by the codes that follow, those
        // of the next row included.
        std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(x), run_store, block.values[i]);
        // The next row starts where this one ends; arithmetic, not a branch.
        row_end += picture_width * static_cast<std::size_t>(end == row_end);
        x = end;
        if (near_end && x > last_line_start) {
            next = block.end_of_code(i);
            break;
        }
    }
    return false;
}

// Decodes the buffered codes of whole rows as one long line, and gives the pixel where it
// stopped. Rows of exactly the picture's width lie one after the other in the picture as
// their codes do in the file, and no code of a sound file runs past the end of its row,
// so the processor has no branch to mispredict at the end of each row. A code that does
// run past it stops the line before that code, for the row decoder to clip it.
std::size_t decode_lines(byte_reader& file, std::span<std::uint8_t> picture) {
    const auto codes = file.buffered();
    std::size_t x = 0;
    std::size_t row_end = picture_width;
    std::size_t taken = 0;
    bool past_row_end = false;
    code_block block;
    while (!past_row_end && x <= last_line_start && taken + block_bytes + 1 <= codes.size()) {
        read_code_block(codes.subspan(taken).first<block_bytes + 1>(), block);
        std::size_t next = block.end_of_codes();
        past_row_end = x + most_block_pixels <= last_line_start
                           ? decode_line_block<false>(block, picture, x, row_end, next)
                           : decode_line_block<true>(block, picture, x, row_end, next);
        taken += next;
    }
    file.take(taken);
    return x;
}

// Whether the buffered codes start with those of the row before, when they are known.
bool repeats(std::span<const std::uint8_t> buffered, std::span<const std::uint8_t> codes_before) {
    if (codes_before.empty() || buffered.size() < codes_before.size()) {
        return false;
    }
    // Most rows that differ do so in their first eight code bytes: one compare of words
    // tells it without the call that comparing them all takes.
    if (codes_before.size() >= word_bytes && word_at(buffered, 0) != word_at(codes_before, 0)) {
        return false;
    }
    return std::ranges::equal(buffered.first(codes_before.size()), codes_before);
}

}  // namespace

std::size_t byte_reader::refill() {
    next_ = 0;
    ++fills_;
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

std::size_t build_pcxfile(std::span<const std::uint8_t> raw_picture,
                          std::span<std::uint8_t> pcx_file) {
    build_header(pcx_file.first(pcx_header_size));
    std::size_t length = pcx_header_size;
    std::size_t row_codes = 0;  // the length of the codes of the row before
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        // A row like the one before it, as in blank space, has the same codes.
        if (y > 0 &&
            std::ranges::equal(row, raw_picture.subspan((y - 1) * picture_width, picture_width))) {
            const auto before = pcx_file.subspan(length - row_codes, row_codes);
            std::copy(before.begin(), before.end(),
                      pcx_file.begin() + static_cast<std::ptrdiff_t>(length));
        } else {
            row_codes = encode_row(row, pcx_file.subspan(length, pcx_max_row_size));
        }
        length += row_codes;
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

const char* read_pcx_values(std::FILE* file, std::span<std::uint8_t> raw_picture) {
    byte_reader in(file);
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
    const int bytes_per_line = pack_igetw(in);
    if (bytes_per_line < width) {
        return short_lines_reason;
    }
    for (std::size_t i = 0; i < header_rest_size; ++i) {
        if (in.get() < 0) {
            return truncated_reason;
        }
    }
    // A file cut short would fill the rest of the page with colour 0.
    std::size_t first_row = 0;
    if (bytes_per_line == width) {
        const std::size_t done = decode_lines(in, raw_picture);
        first_row = done / picture_width;
        const auto column = static_cast<int>(done % picture_width);
        if (column != 0) {
            const auto row = raw_picture.subspan(first_row * picture_width, picture_width);
            if (decode_row(in, bytes_per_line, row, column) != 0) {
                return truncated_reason;
            }
            ++first_row;
        }
    }
    std::span<const std::uint8_t> codes_before;  // of the row before, while buffered
    for (std::size_t y = first_row; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        // Rows do not share codes, so the same codes as the row before make the same
        // row, as in blank space.
        if (repeats(in.buffered(), codes_before)) {
            const auto before = raw_picture.subspan((y - 1) * picture_width, picture_width);
            std::copy(before.begin(), before.end(), row.begin());
            codes_before = in.buffered().first(codes_before.size());
            in.take(codes_before.size());
            continue;
        }
        const std::size_t fills = in.fills();
        const std::size_t start = in.position();
        if (decode_row(in, bytes_per_line, row) != 0) {
            return truncated_reason;
        }
        codes_before =
            in.fills() == fills ? in.taken_since(start) : std::span<const std::uint8_t>{};
    }
    return nullptr;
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
    if (!in) {
        std::printf("Failed!\n%s%s", not_found_reason, path.c_str());
        return 1;
    }
    // The reader buffers for itself.
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    return read_pcxfile(in.get(), raw_picture);
}
