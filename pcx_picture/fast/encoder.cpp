// The fast row encoder of the PCX writer: run-length codes for one row of 320 pixels, the
// same bytes as encode_row gives, found from run start to run start.
#include "pcx_picture/fast/encoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pcx_picture/pcx_codes.hpp"
#include "picture_geometry/picture_geometry.hpp"
#include "word_vectors/byte_words.hpp"
#include "word_vectors/wide_code.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// 1 when a run needs its count byte: a length of 2 to 63, or a value with both top bits
// set; 0 otherwise. Arithmetic rather than a condition, so that no branch is taken on it.
constexpr std::size_t needs_count(std::size_t length, std::size_t value) {
    return ((length + max_run - 1) >> 6) | ((value + 0x40U) >> 8);
}

std::size_t emit_run(std::span<std::uint8_t> out, std::size_t at, std::size_t length,
                     std::size_t value) {
    // The count byte is always stored, and the value overwrites it when the run needs none.
    out[at] = static_cast<std::uint8_t>(run_flag | length);
    at += needs_count(length, value);
    out[at] = static_cast<std::uint8_t>(value);
    return at + 1;
}

// Run boundaries are found 64 pixels at a time, one bit per pixel.
constexpr std::size_t chunk_pixels = 64;
constexpr std::size_t row_chunks = picture_width / chunk_pixels;
// More run starts than this in a chunk, and it goes pixel by pixel: byte noise has about
// 64, the noise of two-bit tile pixels about 48, for which the runs are the faster way.
constexpr unsigned dense_runs = 56;
static_assert(row_chunks * chunk_pixels == picture_width);

// Bit i set where byte i of the word is not 0.
std::uint64_t nonzero_bits(std::uint64_t word) {
    // The top bit of each byte set where the byte is not 0; the sum of the low seven
    // bits cannot carry into the next byte.
    const std::uint64_t low = each_byte(0x7F);
    const std::uint64_t top_bits = (((word & low) + low) | word) & each_byte(0x80);
    // Bit 7 of byte k moves to bit 56 + k; no two partial products meet.
    return ((top_bits >> 7) * std::uint64_t{0x0102040810204080}) >> 56;
}

using chunk_starts = std::array<std::uint64_t, row_chunks>;

// Bit x of chunk x / 64 set where pixel x starts a run, other than pixel 0; a word at a time.
chunk_starts run_starts_words(std::span<const std::uint8_t> pixels) {
    std::array<std::uint64_t, row_chunks> starts{};
    const std::uint64_t first = word_at(pixels, 0);
    starts[0] = nonzero_bits(first ^ ((first << 8) | (first & 0xFFU)));
    for (std::size_t chunk = 0; chunk < row_chunks; ++chunk) {
        // Each word against the same word one pixel back, both loaded whole, so that no
        // word waits for the one before it; accumulated in a register, not in memory.
        std::uint64_t bits = starts[chunk];
        for (std::size_t w = chunk == 0 ? 1 : 0; w < chunk_pixels / word_bytes; ++w) {
            const std::size_t x = chunk * chunk_pixels + w * word_bytes;
            bits |= nonzero_bits(word_at(pixels, x) ^ word_at(pixels, x - 1)) << (w * word_bytes);
        }
        starts[chunk] = bits;
    }
    return starts;
}

#if defined(__SSE2__)

// The same, 16 pixels at a time against the 16 one pixel back, both loaded whole.
chunk_starts run_starts(std::span<const std::uint8_t> pixels) {
    constexpr std::size_t vector_pixels = 16;
    constexpr unsigned all_equal = 0xFFFF;
    chunk_starts starts{};
    const auto differ = [](__m128i here, __m128i before) {
        return std::uint64_t{
            all_equal ^ static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before)))};
    };
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels.data()));
    // Pixel 0 against itself.
    starts[0] = differ(first, _mm_or_si128(_mm_slli_si128(first, 1),
                                           _mm_and_si128(first, _mm_cvtsi32_si128(0xFF))));
    for (std::size_t x = vector_pixels; x < picture_width; x += vector_pixels) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pixels[x]));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&pixels[x - 1]));
        starts[x / chunk_pixels] |= differ(here, before) << (x % chunk_pixels);
    }
    return starts;
}

#else

chunk_starts run_starts(std::span<const std::uint8_t> pixels) {
    return run_starts_words(pixels);
}

#endif

#if defined(TILES_WIDE_CODE)

// The same, a chunk of 64 pixels against the 64 one pixel back in one compare, with
// AVX-512BW.
TILES_WIDE_TARGET chunk_starts run_starts_wide(std::span<const std::uint8_t> pixels) {
    chunk_starts starts{};
    // Pixels 1 to 64 against the pixel before each, moved up one: pixel 0 starts no run.
    const auto after_first = pixels.subspan(1, chunk_pixels);
    starts[0] = std::uint64_t{_mm512_cmpneq_epi8_mask(_mm512_loadu_si512(after_first.data()),
                                                      _mm512_loadu_si512(pixels.data()))}
                << 1;
    for (std::size_t chunk = 1; chunk < row_chunks; ++chunk) {
        const auto here = pixels.subspan(chunk * chunk_pixels, chunk_pixels);
        const auto before = pixels.subspan(chunk * chunk_pixels - 1, chunk_pixels);
        starts[chunk] = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(here.data()),
                                                _mm512_loadu_si512(before.data()));
    }
    return starts;
}

#endif

// A run of any length, split into runs of at most 63 as the format requires.
std::size_t emit_long_run(std::span<std::uint8_t> out, std::size_t at, std::size_t length,
                          std::size_t value) {
    while (length > max_run) {
        at = emit_run(out, at, max_run, value);
        length -= max_run;
    }
    return emit_run(out, at, length, value);
}

// The row encoder's state between chunks: where the open run starts, and the codes
// written so far.
struct row_cursor {
    std::size_t start;
    std::size_t at;
};

// From run start to run start, so that the cost goes with the runs, not the pixels: the
// right way for chunks of few runs.
void encode_sparse(std::span<const std::uint8_t> pixels, std::span<std::uint8_t> out,
                   std::size_t chunk, std::uint64_t starts, row_cursor& cursor) {
    for (std::uint64_t bits = starts; bits != 0; bits &= bits - 1) {
        const std::size_t end =
            chunk * chunk_pixels + static_cast<std::size_t>(std::countr_zero(bits));
        cursor.at = emit_long_run(out, cursor.at, end - cursor.start, pixels[cursor.start]);
        cursor.start = end;
    }
}

// The open run of the pixel-by-pixel encoder and the codes written so far.
struct open_run {
    std::size_t value;
    std::size_t length;
    std::size_t at;
};

// One more pixel, without a branch on its value: it extends the run, or the run is
// emitted and the pixel opens the next one. Pixel art changes value every pixel or two in
// no pattern a branch predictor could learn.
void add_pixel(std::span<std::uint8_t> out, open_run& run, std::size_t pixel) {
    // The run's codes are stored as if it ended here, and overwritten if it goes on.
    const std::size_t code_bytes = 1 + needs_count(run.length, run.value);
    out[run.at] = static_cast<std::uint8_t>(run_flag | run.length);
    out[run.at + code_bytes - 1] = static_cast<std::uint8_t>(run.value);
    // 1 when the run ends, 0 when it goes on; used as masks rather than as a condition,
    // which the compiler would turn back into branches.
    const std::size_t ends = static_cast<std::size_t>(pixel != run.value) |
                             static_cast<std::size_t>(run.length == max_run);
    run.at += code_bytes & (0 - ends);
    run.length = (run.length & (ends - 1)) + 1;
    run.value = pixel;
}

// Pixel by pixel, for chunks where runs are so short that going from one to the next
// costs more than looking at every pixel, as in noise.
void encode_dense(std::span<const std::uint8_t> pixels, std::span<std::uint8_t> out,
                  std::size_t chunk, std::uint64_t starts, row_cursor& cursor) {
    const std::size_t first = chunk * chunk_pixels;
    std::size_t length = first - cursor.start;
    const std::size_t value = pixels[cursor.start];
    // The open run goes on without a limit; the pixel encoder's run holds at most 63.
    while (length > max_run) {
        cursor.at = emit_run(out, cursor.at, max_run, value);
        length -= max_run;
    }
    // A run of 0 at the start of the row: its first pixel extends it to 1.
    open_run run{value, length, cursor.at};
    for (std::size_t x = first; x < first + chunk_pixels; x += word_bytes) {
        constexpr std::uint64_t all_start = 0xFF;
        if (((starts >> (x - first)) & all_start) == all_start) {
            // Eight runs of one: the open run ends, seven runs are whole, one stays open.
            run.at = emit_run(out, run.at, run.length, run.value);
            for (std::size_t i = 0; i + 1 < word_bytes; ++i) {
                run.at = emit_run(out, run.at, 1, pixels[x + i]);
            }
            run = {pixels[x + word_bytes - 1], 1, run.at};
        } else {
            for (std::size_t i = 0; i < word_bytes; ++i) {
                add_pixel(out, run, pixels[x + i]);
            }
        }
    }
    cursor = {first + chunk_pixels - run.length, run.at};
}

// A chunk of at least this many run starts is mostly single pixels, as code drawn as tiles
// is: three pixels in four.
constexpr unsigned many_singles = 24;

// Whether every pixel of the chunk is below 0xC0, so that a single one is its own code.
bool all_literal(std::span<const std::uint8_t> pixels, std::size_t chunk) {
    std::uint64_t run_type = 0;
    for (std::size_t x = chunk * chunk_pixels; x < (chunk + 1) * chunk_pixels; x += word_bytes) {
        const std::uint64_t word = word_at(pixels, x);
        run_type |= word & (word << 1);
    }
    return (run_type & each_byte(0x80)) == 0;
}

// The codes of a chunk's single pixels and pairs (runs of two), as they stand: a single
// pixel is its own code, and a pair is its run code in its first pixel's place, its value
// in its second's. Behind them, bytes that a copy from any of them may read.
constexpr std::size_t codes_copy = 32;
using chunk_codes = std::array<std::uint8_t, chunk_pixels + codes_copy>;

// 0xFF in each byte k of the word where bit k of `bits` is set, else 0.
constexpr std::uint64_t byte_mask(std::uint64_t bits) {
    constexpr std::uint64_t bit_k_in_byte_k = 0x8040201008040201;
    const std::uint64_t marked = (each_byte(static_cast<std::uint8_t>(bits)) & bit_k_in_byte_k);
    // Each byte is 0 or one bit: adding 0x7F sets its top bit where it is not 0, no carry.
    return (((marked + each_byte(0x7F)) & each_byte(0x80)) >> 7) * 0xFFU;
}

// The chunk's pixels with the run code of two in the first pixel of each pair, a word at a
// time.
void mark_pairs(std::span<const std::uint8_t> pixels, std::size_t base, std::uint64_t pairs,
                chunk_codes& codes) {
    constexpr std::uint64_t pair_codes = each_byte(run_flag | 2U);
    for (std::size_t w = 0; w < chunk_pixels; w += word_bytes) {
        const std::uint64_t mask = byte_mask(pairs >> w);
        const std::uint64_t word = word_at(pixels, base + w);
        store_word(std::span(codes).subspan(w).first<word_bytes>(),
                   (word & ~mask) | (pair_codes & mask));
    }
}

// Copies the codes of `count` pixels from x on; the bytes copied beyond them are
// overwritten by the codes that follow. At least one copy, even of none: no branch on a
// count that is 0 as often as not.
std::size_t copy_codes(const chunk_codes& codes, std::size_t x, std::span<std::uint8_t> out,
                       std::size_t at, std::size_t count) {
    std::size_t done = 0;
    do {
        std::memcpy(&out[at + done], &codes[x + done], codes_copy);
        done += codes_copy;
    } while (done < count);
    return at + count;
}

// From run of three or more to run of three or more, copying the codes of the single
// pixels and pairs between them as they stand, for chunks of many single pixels, all below
// 0xC0. The last run of the chunk stays open: it may go on in the next chunk.
void encode_singles(std::span<const std::uint8_t> pixels, std::span<std::uint8_t> out,
                    std::size_t chunk, std::uint64_t starts, row_cursor& cursor) {
    if (starts == 0) {
        return;  // never: chunks of many run starts come here
    }
    const std::size_t base = chunk * chunk_pixels;
    const auto first = static_cast<std::size_t>(std::countr_zero(starts));
    std::size_t at =
        emit_long_run(out, cursor.at, base + first - cursor.start, pixels[cursor.start]);
    const auto last = static_cast<std::size_t>(63 - std::countl_zero(starts));
    // Run starts whose next pixel starts no run; the last is left open.
    const std::uint64_t long_starts = starts & ~(starts >> 1) & ~(std::uint64_t{1} << last);
    // Of those, the pairs: the pixel after the next starts a run.
    const std::uint64_t pairs = long_starts & (starts >> 2);
    chunk_codes codes;
    mark_pairs(pixels, base, pairs, codes);
    std::size_t x = first;  // in the chunk
    for (std::uint64_t bits = long_starts & ~pairs; bits != 0; bits &= bits - 1) {
        const auto r = static_cast<std::size_t>(std::countr_zero(bits));
        at = copy_codes(codes, x, out, at, r - x);
        // The next run starts within the chunk: r comes before the last start.
        const std::uint64_t after = starts & ~((std::uint64_t{2} << r) - 1);
        const auto end = static_cast<std::size_t>(std::countr_zero(after));
        out[at] = static_cast<std::uint8_t>(run_flag | (end - r));
        out[at + 1] = pixels[base + r];
        at += 2;
        x = end;
    }
    at = copy_codes(codes, x, out, at, last - x);
    cursor = {base + last, at};
}

// Finds the run starts of a row: run_starts or run_starts_words.
using starts_finder = chunk_starts (*)(std::span<const std::uint8_t>);

template <starts_finder find_starts>
std::size_t encode_row_with(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    const auto pixels = row.first(picture_width);
    const auto starts = find_starts(pixels);
    row_cursor cursor{0, 0};
    for (std::size_t chunk = 0; chunk < row_chunks; ++chunk) {
        const unsigned runs = bit_count(starts[chunk]);
        if (runs >= many_singles && all_literal(pixels, chunk)) {
            encode_singles(pixels, out, chunk, starts[chunk], cursor);
        } else if (runs > dense_runs) {
            encode_dense(pixels, out, chunk, starts[chunk], cursor);
        } else {
            encode_sparse(pixels, out, chunk, starts[chunk], cursor);
        }
    }
    return emit_long_run(out, cursor.at, pixels.size() - cursor.start, pixels[cursor.start]);
}

}  // namespace

namespace fast {

std::size_t encode_row(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    return encode_row_with<run_starts>(row, out);
}

std::size_t encode_row_words(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    return encode_row_with<run_starts_words>(row, out);
}

}  // namespace fast

namespace {

template <starts_finder find_starts>
std::size_t encode_image_with(std::span<const std::uint8_t> raw_picture,
                              std::span<std::uint8_t> image_data) {
    std::size_t length = 0;
    std::size_t row_codes = 0;  // the length of the codes of the row before
    for (std::size_t y = 0; y < picture_height; ++y) {
        const auto row = raw_picture.subspan(y * picture_width, picture_width);
        // A row like the one before it, as in blank space, has the same codes.
        if (y > 0 &&
            std::ranges::equal(row, raw_picture.subspan((y - 1) * picture_width, picture_width))) {
            const auto before = image_data.subspan(length - row_codes, row_codes);
            std::copy(before.begin(), before.end(),
                      image_data.begin() + static_cast<std::ptrdiff_t>(length));
        } else {
            row_codes =
                encode_row_with<find_starts>(row, image_data.subspan(length, pcx_max_row_size));
        }
        length += row_codes;
    }
    return length;
}

}  // namespace

namespace fast {

std::size_t encode_image_portable(std::span<const std::uint8_t> raw_picture,
                                  std::span<std::uint8_t> image_data) {
    return encode_image_with<run_starts>(raw_picture, image_data);
}

std::size_t encode_image_words(std::span<const std::uint8_t> raw_picture,
                               std::span<std::uint8_t> image_data) {
    return encode_image_with<run_starts_words>(raw_picture, image_data);
}

#if defined(TILES_WIDE_CODE)

// The same code built for AVX-512BW, as the wide decoder is.
[[gnu::flatten]] TILES_WIDE_TARGET std::size_t encode_row_wide(std::span<const std::uint8_t> row,
                                                               std::span<std::uint8_t> out) {
    return encode_row_with<run_starts_wide>(row, out);
}

[[gnu::flatten]] TILES_WIDE_TARGET std::size_t encode_image_wide(
    std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t> image_data) {
    return encode_image_with<run_starts_wide>(raw_picture, image_data);
}

#endif

}  // namespace fast
