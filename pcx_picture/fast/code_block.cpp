#include "pcx_picture/fast/code_block.hpp"

#include "pcx_picture/pcx_codes.hpp"
#include "word_vectors/byte_words.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// 1 in each byte of the word that is 0, else 0: the sum of the low seven bits of a byte
// and 0x7F cannot carry into the next byte.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
    const std::uint64_t low = each_byte(0x7F);
    return (~(((word & low) + low) | word) & each_byte(0x80)) >> 7;
}

void set_run_type(code_block& block, std::uint64_t run_type) {
    block.run_type = run_type;
    block.starts = code_starts(run_type);
}

}  // namespace

void read_code_block_words(std::span<const std::uint8_t, code_block_bytes + 1> bytes,
                           code_block& block) {
    std::uint64_t run_type = 0;
    std::uint64_t pairs = 0;
    for (std::size_t w = 0; w < code_block_bytes; w += word_bytes) {
        const std::uint64_t word = load_word(bytes.subspan(w).first<word_bytes>());
        // 1 in each byte with both top bits set, then 0xFF there: no product carries.
        const std::uint64_t run_ones = (word & (word << 1) & each_byte(0x80)) >> 7;
        const std::uint64_t run_bytes = run_ones * 0xFFU;
        const std::uint64_t next_bytes =
            (word >> 8) | (std::uint64_t{bytes[w + word_bytes]} << (8 * (word_bytes - 1)));
        // 1 in each byte that is the run code of two followed by a byte that is no run code.
        const std::uint64_t next_run_ones = (next_bytes & (next_bytes << 1) & each_byte(0x80)) >> 7;
        const std::uint64_t pair_ones = zero_bytes(word ^ each_byte(pair_code)) & ~next_run_ones;
        pairs |= ((pair_ones * std::uint64_t{0x0102040810204080}) >> 56) << w;
        const std::uint64_t counts =
            (word & each_byte(run_count_mask) & run_bytes) | (each_byte(1) & ~run_bytes);
        const std::uint64_t values = (next_bytes & run_bytes) | (word & ~run_bytes);
        store_word(std::span(block.counts).subspan(w).first<word_bytes>(), counts);
        store_word(std::span(block.values).subspan(w).first<word_bytes>(), values);
        // Bit 0 of byte k moves to bit 56 + k; no two partial products meet.
        run_type |= ((run_ones * std::uint64_t{0x0102040810204080}) >> 56) << w;
    }
    set_run_type(block, run_type);
    block.pairs = pairs;
}

#if defined(__SSE2__)

void read_code_block(std::span<const std::uint8_t, code_block_bytes + 1> bytes, code_block& block) {
    constexpr std::size_t vector_bytes = 16;
    const __m128i run_flags = _mm_set1_epi8(static_cast<char>(run_flag));
    const __m128i count_bits = _mm_set1_epi8(static_cast<char>(run_count_mask));
    const __m128i one = _mm_set1_epi8(1);
    const __m128i pair = _mm_set1_epi8(static_cast<char>(pair_code));
    std::uint64_t run_type = 0;
    std::uint64_t pairs = 0;
    for (std::size_t v = 0; v < code_block_bytes; v += vector_bytes) {
        // Unaligned loads of the bytes and of the bytes one further on.
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[v]));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bytes[v + 1]));
        // 0xFF in each byte with both top bits set.
        const __m128i run = _mm_cmpeq_epi8(_mm_and_si128(here, run_flags), run_flags);
        const __m128i counts = _mm_or_si128(_mm_and_si128(run, _mm_and_si128(here, count_bits)),
                                            _mm_andnot_si128(run, one));
        const __m128i values = _mm_or_si128(_mm_and_si128(run, next), _mm_andnot_si128(run, here));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&block.counts[v]), counts);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&block.values[v]), values);
        run_type |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(run))} << v;
        const __m128i next_run = _mm_cmpeq_epi8(_mm_and_si128(next, run_flags), run_flags);
        const __m128i pair_bytes = _mm_andnot_si128(next_run, _mm_cmpeq_epi8(here, pair));
        pairs |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(pair_bytes))} << v;
    }
    set_run_type(block, run_type);
    block.pairs = pairs;
}

#else

void read_code_block(std::span<const std::uint8_t, code_block_bytes + 1> bytes, code_block& block) {
    read_code_block_words(bytes, block);
}

#endif
