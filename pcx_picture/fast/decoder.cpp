#include "pcx_picture/fast/decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "pcx_picture/fast/code_block.hpp"
#include "pcx_picture/fast/wide_blocks.hpp"
#include "pcx_picture/pcx_codec.hpp"
#include "pcx_picture/pcx_codes.hpp"
#include "picture_geometry/picture_geometry.hpp"
#include "word_vectors/byte_words.hpp"

namespace {

constexpr int width = static_cast<int>(picture_width);

// Codes are looked at 64 bytes at a time.
constexpr std::size_t block_bytes = code_block_bytes;

// Reads a block of codes: read_code_block or read_code_block_words.
using block_reader = void (*)(std::span<const std::uint8_t, code_block_bytes + 1>, code_block&);

// The longest run and one more: stores of this fixed size need no branch on the count,
// which a mix of long and short runs would keep mispredicting.
constexpr std::size_t run_store = max_run + 1;
// Every store of the long line is whole, so the last row's end is left to the row decoder.
constexpr std::size_t last_line_start = picture_pixels - run_store;
// No block holds codes for more pixels than this.
constexpr std::size_t most_block_pixels = block_bytes * max_run;

// Stores the pixels of one code from column x, where it ends at least eight columns before
// the end of the line: as many copies of the value as the longest run where that still
// ends inside the line, else as many as its count, and eight at least. The copies beyond
// its count are overwritten by the codes that follow.
void store_code(std::span<std::uint8_t> row, std::size_t x, std::size_t count, std::uint8_t value,
                std::size_t line_end) {
    const auto at = row.begin() + static_cast<std::ptrdiff_t>(x);
    if (x + run_store <= line_end) {
        std::fill_n(at, run_store, value);
        return;
    }
    std::fill_n(at, std::max(count, word_bytes), value);
}

// Decodes one row of `bytes_per_line` pixels from column x on, keeping the first 320, from
// codes[taken] on; 1 when the codes end before the row is complete. Whole blocks of codes
// first, while each code's pixels end at least eight columns before the end of the line:
// the position of each code comes from the masks rather than from the code before it, so
// the processor need not wait for one code to find the next. The codes left, the first of
// them the one that would end later, are the plain line decoder's, which cuts a run at
// the end of the line.
template <block_reader read_block>
[[nodiscard]] int decode_row(std::span<const std::uint8_t> codes, std::size_t& taken,
                             int bytes_per_line, std::span<std::uint8_t> row, std::size_t x = 0) {
    const auto line_end = static_cast<std::size_t>(std::clamp(bytes_per_line, 0, width));
    const auto line_bytes = static_cast<std::size_t>(std::max(bytes_per_line, 0));
    if (line_end >= word_bytes) {
        const std::size_t last_whole_store = line_end - word_bytes;
        code_block block;
        bool whole_blocks = true;
        while (whole_blocks && x <= last_whole_store && taken + block_bytes + 1 <= codes.size()) {
            read_block(codes.subspan(taken).first<block_bytes + 1>(), block);
            std::size_t next = block.end_of_codes();
            for (std::uint64_t starts = block.starts; starts != 0; starts &= starts - 1) {
                const auto i = static_cast<unsigned>(std::countr_zero(starts));
                const std::size_t count = block.counts[i];
                if (x + count > last_whole_store) {
                    next = i;
                    whole_blocks = false;
                    break;
                }
                store_code(row, x, count, block.values[i], line_end);
                x += count;
            }
            taken += next;
        }
    }
    return decode_line(codes, taken, line_bytes, row.first(picture_width), x);
}

// Sixteen copies of every value, to store a run from: one load, where spreading the value
// over a vector register takes four instructions without SSSE3.
constexpr std::size_t copies = 16;
struct alignas(copies) value_copies {
    std::array<std::uint8_t, copies> bytes;
};
constexpr std::array<value_copies, 256> make_value_copies() {
    std::array<value_copies, 256> table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        table[value].bytes.fill(static_cast<std::uint8_t>(value));
    }
    return table;
}
constexpr std::array<value_copies, 256> each_value = make_value_copies();

// Stores `count` copies of `value` at `at`, a multiple of sixteen; the same as fill_n.
template <std::size_t count>
void store_copies(std::span<std::uint8_t> line, std::size_t at, std::uint8_t value) {
    static_assert(count % copies == 0);
    const auto& from = each_value[value].bytes;
    for (std::size_t done = 0; done < count; done += copies) {
        std::memcpy(&line[at + done], from.data(), copies);
    }
}

// A run stored as the longest run, from `at` on: with no branch on its count. The wide
// build (AVX-512BW) stores it in one store.
template <bool wide>
void store_run(std::span<std::uint8_t> line, std::size_t at, std::uint8_t value);

template <>
void store_run<false>(std::span<std::uint8_t> line, std::size_t at, std::uint8_t value) {
    store_copies<run_store>(line, at, value);
}

#if defined(TILES_WIDE_CODE)
template <>
TILES_WIDE_TARGET void store_run<true>(std::span<std::uint8_t> line, std::size_t at,
                                       std::uint8_t value) {
    static_assert(run_store == sizeof(__m512i));
    _mm512_storeu_si512(&line[at], _mm512_set1_epi8(static_cast<char>(value)));
}
#endif

// Where the long line of decode_lines stands: the next pixel, and where its row ends.
struct line_cursor {
    std::size_t x = 0;
    std::size_t row_end = picture_width;
};

// Decodes the codes of one block as part of the long line decode_lines makes, until a code
// runs past the end of its row: then true, with `next` at that code. With `near_end`, also
// until x is past last_line_start, which is tested only where it can be reached.
template <bool near_end, bool wide>
[[nodiscard]] bool decode_line_block(const code_block& block, std::span<std::uint8_t> picture,
                                     line_cursor& line, std::size_t& next) {
    // In registers: stores to the picture could otherwise be stores to the cursor.
    std::size_t x = line.x;
    std::size_t row_end = line.row_end;
    bool stops = false;
    for (std::uint64_t starts = block.starts; starts != 0; starts &= starts - 1) {
        const auto i = static_cast<unsigned>(std::countr_zero(starts));
        const std::size_t end = x + block.counts[i];
        if (end > row_end) {
            next = i;
            stops = true;
            break;
        }
        // The copies beyond the code's count are overwritten by the codes that follow, those
        // of the next row included.
        store_run<wide>(picture, x, block.values[i]);
        // The next row starts where this one ends; arithmetic, not a branch.
        row_end += picture_width * static_cast<std::size_t>(end == row_end);
        x = end;
        if (near_end && x > last_line_start) {
            next = block.end_of_code(i);
            break;
        }
    }
    line = {x, row_end};
    return stops;
}

// From here on a block's stores, of at most its pixels and a long store more, could pass
// the end of the picture.
constexpr std::size_t last_free_start = last_line_start - most_block_pixels;

// Whether a block is best decoded a run at a time: when it has few runs. Else, as in the
// blank stretches of tile art, where most codes are long runs, code by code.
bool takes_runs(const code_block& block) {
    constexpr unsigned few_runs = 12;
    const unsigned runs = bit_count(block.starts & block.run_type & ~block.pairs);
    return runs <= few_runs || 2 * runs <= bit_count(block.starts);
}

// Copies the values of the codes of one pixel each from byte `first` of the block on to
// the line at `at`, as many as the block has: one copy of one size, with no branch on the
// length of the stretch, which varies from run to run. The bytes copied beyond the
// stretch are overwritten by the codes that follow. The wide build copies them in one load
// and one store.
template <bool wide>
void copy_values(const code_block& block, std::size_t first, std::span<std::uint8_t> line,
                 std::size_t at);

template <>
void copy_values<false>(const code_block& block, std::size_t first, std::span<std::uint8_t> line,
                        std::size_t at) {
    std::memcpy(&line[at], &block.values[first], code_block_copy);
}

#if defined(TILES_WIDE_CODE)
template <>
TILES_WIDE_TARGET void copy_values<true>(const code_block& block, std::size_t first,
                                         std::span<std::uint8_t> line, std::size_t at) {
    static_assert(code_block_copy == sizeof(__m512i));
    _mm512_storeu_si512(&line[at], _mm512_loadu_si512(&block.values[first]));
}
#endif

// Moves x past a stretch of `bytes` codes of one pixel each, from byte `first` on in the
// block, that has been copied to the line at x, and row_end into the next row when the
// stretch reaches it; true when none of them is a pair that passes the end of the row.
// Else x stops before that pair, where the line stops.
[[nodiscard]] bool pass_stretch(const code_block& block, std::size_t first, std::size_t bytes,
                                std::size_t& x, std::size_t& row_end) {
    const std::size_t end = x + bytes;
    // x < row_end always holds: a stretch or a run moves x by 64 pixels at most, and
    // row_end follows it into the next row; only the end can pass it.
    if (x < row_end && end > row_end) {
        // Only a pair that starts at the last pixel of the row passes its end.
        const std::size_t last = first + (row_end - 1 - x);
        if (((block.starts & block.pairs) >> last & 1U) != 0) {
            x = row_end - 1;
            return false;
        }
    }
    x = end;
    row_end += picture_width * static_cast<std::size_t>(x >= row_end);
    return true;
}

// Decodes one block as part of the long line, as decode_line_block<false> does, but a run at
// a time: the codes before each run are copied as they are, in one copy. Literals are their own
// pixels, and a pair (two pixels, their value below 0xC0) is as well, its code replaced by its
// value. Code, drawn as tiles, is noise with a literal for three pixels in four and pairs for most
// of the rest, which this takes at a fraction of the cost of a store for each code. The end of the
// row is looked at only where a stretch and its run reach it, about once in twenty runs. x is at
// most last_free_start.
template <bool wide>
[[nodiscard]] bool decode_line_runs(const code_block& block, std::span<std::uint8_t> picture,
                                    line_cursor& line, std::size_t& next) {
    std::size_t x = line.x;
    std::size_t row_end = line.row_end;
    std::size_t first = 0;  // the first code after the run before
    // A pair in the last byte has its second pixel in the next block.
    constexpr std::uint64_t last_byte = std::uint64_t{1} << (block_bytes - 1);
    const std::uint64_t other_runs = block.starts & block.run_type & ~(block.pairs & ~last_byte);
    for (std::uint64_t runs = other_runs; runs != 0; runs &= runs - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(runs));
        const std::size_t stretch = r - first;
        const std::size_t count = block.counts[r];
        copy_values<wide>(block, first, picture, x);
        if (x + stretch + count < row_end) {
            x += stretch;
        } else {
            const std::size_t start = x;
            if (!pass_stretch(block, first, stretch, x, row_end)) {
                line = {x, row_end};
                next = first + (x - start);
                return true;
            }
            // A run must not pass the end of its row. x < row_end always holds, as in
            // pass_stretch.
            if (x < row_end && x + count > row_end) {
                line = {x, row_end};
                next = r;
                return true;
            }
            row_end += picture_width * static_cast<std::size_t>(x + count >= row_end);
        }
        // Stored as the longest run, with no branch on its count either.
        store_run<wide>(picture, x, block.values[r]);
        x += count;
        first = r + 2;
    }
    const std::size_t bytes = block_bytes - std::min(first, block_bytes);
    copy_values<wide>(block, first, picture, x);
    const std::size_t start = x;
    if (!pass_stretch(block, first, bytes, x, row_end)) {
        line = {x, row_end};
        next = first + (x - start);
        return true;
    }
    line = {x, row_end};
    return false;
}

// Decodes the blocks of codes that `codes` holds whole as part of the long line, from
// `taken` on; true when the line stops, at a code that runs past the end of its row or
// once x is past last_line_start.
template <block_reader read_block, bool wide>
[[nodiscard]] bool decode_line_blocks(std::span<const std::uint8_t> codes,
                                      std::span<std::uint8_t> picture, line_cursor& line,
                                      std::size_t& taken) {
    // Each block is read while the one before it is decoded, so that its counts and values
    // have reached the cache when its own copies load them: a load that the store of a whole
    // block still holds waits for that store to finish.
    std::array<code_block, 2> blocks;
    std::size_t now = 0;
    std::size_t read_at = codes.size();  // where blocks[now] was read
    while (taken + block_bytes + 1 <= codes.size()) {
        if (line.x > last_line_start) {
            return true;
        }
        if (read_at != taken) {
            read_block(codes.subspan(taken).first<block_bytes + 1>(), blocks[now]);
        }
        const code_block& block = blocks[now];
        std::size_t next = block.end_of_codes();
        if (const std::size_t after = taken + next; after + block_bytes + 1 <= codes.size()) {
            read_block(codes.subspan(after).first<block_bytes + 1>(), blocks[1 - now]);
            read_at = after;
        }
        bool stops = false;
        if (line.x > last_free_start) {
            stops = decode_line_block<true, wide>(block, picture, line, next);
        } else if (takes_runs(block)) {
            stops = decode_line_runs<wide>(block, picture, line, next);
        } else {
            stops = decode_line_block<false, wide>(block, picture, line, next);
        }
        taken += next;
        if (stops) {
            return true;
        }
        now = 1 - now;
    }
    return false;
}

// Decodes the codes of whole rows as one long line, and gives the pixel where it stopped,
// with `taken` past its codes. Rows of exactly the picture's width lie one after the other
// in the picture as their codes do in the file, and no code of a sound file runs past the
// end of its row, so the processor has no branch to mispredict at the end of each row. A
// code that does run past it stops the line before that code, for the row decoder to cut
// it; so do the end of the picture and the last bytes of the codes, fewer than a block.
template <block_reader read_block, bool wide>
std::size_t decode_lines(std::span<const std::uint8_t> codes, std::span<std::uint8_t> picture,
                         std::size_t& taken) {
    line_cursor line;
    static_cast<void>(decode_line_blocks<read_block, wide>(codes, picture, line, taken));
    return line.x;
}

// Whether the codes from here on start with those of the row before, when they are known.
bool repeats(std::span<const std::uint8_t> rest, std::span<const std::uint8_t> codes_before) {
    if (codes_before.empty() || rest.size() < codes_before.size()) {
        return false;
    }
    // Most rows that differ do so in their first eight code bytes: one compare of words
    // tells it without the call that comparing them all takes. The size test always holds
    // (a row of 320 pixels takes six codes of two bytes or more); it guards the word.
    if (codes_before.size() >= word_bytes && word_at(rest, 0) != word_at(codes_before, 0)) {
        return false;
    }
    return std::ranges::equal(rest.first(codes_before.size()), codes_before);
}

// The fast decoder. `wide` takes the 64-byte stores of AVX-512BW, and only
// decode_image_wide, which is built for those instructions, sets it.
template <block_reader read_block, bool wide = false>
int decode_image_with(std::span<const std::uint8_t> codes, int bytes_per_line,
                      std::span<std::uint8_t> raw_picture, std::size_t& taken) {
    std::size_t at = 0;
    std::size_t first_row = 0;
    if (bytes_per_line == width) {
        const std::size_t done = decode_lines<read_block, wide>(codes, raw_picture, at);
        first_row = done / picture_width;
        if (const std::size_t column = done % picture_width; column != 0) {
            const auto row = raw_picture.subspan(first_row * picture_width, picture_width);
            if (decode_row<read_block>(codes, at, bytes_per_line, row, column) != 0) {
                return 1;
            }
            ++first_row;
        }
    }
    std::span<const std::uint8_t> codes_before;  // of the row before
    for (std::size_t y = first_row; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        // Rows do not share codes, so the same codes as the row before make the same
        // row, as in blank space.
        if (repeats(codes.subspan(at), codes_before)) {
            const auto before = raw_picture.subspan((y - 1) * picture_width, picture_width);
            std::copy(before.begin(), before.end(), row.begin());
            at += codes_before.size();
            continue;
        }
        const std::size_t start = at;
        if (decode_row<read_block>(codes, at, bytes_per_line, row) != 0) {
            return 1;
        }
        codes_before = codes.subspan(start, at - start);
    }
    taken = at;
    return 0;
}

}  // namespace

namespace fast {

int decode_image_portable(std::span<const std::uint8_t> codes, int bytes_per_line,
                          std::span<std::uint8_t> raw_picture, std::size_t& taken) {
    return decode_image_with<read_code_block>(codes, bytes_per_line, raw_picture, taken);
}

int decode_image_words(std::span<const std::uint8_t> codes, int bytes_per_line,
                       std::span<std::uint8_t> raw_picture, std::size_t& taken) {
    return decode_image_with<read_code_block_words>(codes, bytes_per_line, raw_picture, taken);
}

#if defined(TILES_WIDE_CODE)

// The same code built for AVX-512BW: every function that it calls and that can be inlined,
// the decoder's own and the library's, is compiled into it for those instructions.
[[gnu::flatten]] TILES_WIDE_TARGET int decode_image_wide(std::span<const std::uint8_t> codes,
                                                         int bytes_per_line,
                                                         std::span<std::uint8_t> raw_picture,
                                                         std::size_t& taken) {
    return decode_image_with<read_code_block_wide, true>(codes, bytes_per_line, raw_picture, taken);
}

#endif

}  // namespace fast
