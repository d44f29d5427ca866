// Blocks of codes read with AVX-512BW, for the decoder built for those instructions, which
// runs only where runs_wide_code() holds.
#pragma once

#include <cstdint>
#include <span>

#include "pcx_picture/fast/code_block.hpp"
#include "word_vectors/wide_code.hpp"

#if defined(TILES_WIDE_CODE)

// The same as read_code_block, in one 64-byte vector; only where runs_wide_code() holds.
// Inline, so that the decoder built for AVX-512BW takes it into its own loop.
TILES_WIDE_TARGET inline void read_code_block_wide(
    std::span<const std::uint8_t, code_block_bytes + 1> bytes, code_block& block) {
    const __m512i here = _mm512_loadu_si512(bytes.data());
    const __m512i next = _mm512_loadu_si512(&bytes[1]);
    const __m512i run_flags = _mm512_set1_epi8(static_cast<char>(run_flag));
    const __mmask64 run = _mm512_cmpeq_epi8_mask(_mm512_and_si512(here, run_flags), run_flags);
    const __mmask64 next_run = _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, run_flags), run_flags);
    const __m512i counts = _mm512_mask_blend_epi8(
        run, _mm512_set1_epi8(1), _mm512_and_si512(here, _mm512_set1_epi8(run_count_mask)));
    _mm512_storeu_si512(block.counts.data(), counts);
    _mm512_storeu_si512(block.values.data(), _mm512_mask_blend_epi8(run, here, next));
    block.run_type = run;
    block.starts = code_starts(run);
    block.pairs =
        _mm512_cmpeq_epi8_mask(here, _mm512_set1_epi8(static_cast<char>(pair_code))) & ~next_run;
}

#endif
