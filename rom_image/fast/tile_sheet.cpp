#include "rom_image/fast/tile_sheet.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "rom_image/sheet_layout.hpp"
#include "word_vectors/byte_words.hpp"
#include "word_vectors/wide_code.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using tile_span = std::span<std::uint8_t, tile_bytes>;
using tile_span_const = std::span<const std::uint8_t, tile_bytes>;

// Byte px of an entry is bit (7 - px) of its index: one plane byte spread over the
// eight pixels of a tile row, leftmost pixel from the most significant bit.
constexpr std::array<std::uint64_t, 256> make_spread_table() {
    std::array<std::uint64_t, 256> table{};
    for (unsigned plane_byte = 0; plane_byte < 256; ++plane_byte) {
        std::uint64_t pixels = 0;
        for (unsigned px = 0; px < tile_side; ++px) {
            if ((plane_byte & (0x80U >> px)) != 0) {
                const unsigned byte_index =
                    std::endian::native == std::endian::little ? px : tile_side - 1 - px;
                pixels |= std::uint64_t{1} << (8 * byte_index);
            }
        }
        table[plane_byte] = pixels;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> spread = make_spread_table();

// Bit 0 of each byte set where the pixel in that byte is 0 to 3; values above 3 pack as 0.
constexpr std::uint64_t tile_value_bits(std::uint64_t pixels) {
    const std::uint64_t high = pixels & each_byte(0xFC);
    // What a picture drawn from a page holds, so the test is almost always right.
    if (high == 0) {
        return each_byte(0x01);
    }
    // Bit 7 of a byte is set where its high six bits are not all 0. No sum carries into
    // the next byte: 0x7C + 0x7F stays below 0x100.
    const std::uint64_t above_three =
        (((high & each_byte(0x7F)) + each_byte(0x7F)) | high) & each_byte(0x80);
    return (~above_three >> 7) & each_byte(0x01);
}

// Bit 0 of byte px becomes bit (7 - px) of the result: the multiplier moves each of them
// to its place in the top byte, and no two partial products meet, so nothing carries.
constexpr std::uint8_t gather_bits(std::uint64_t bits) {
    return static_cast<std::uint8_t>((bits * std::uint64_t{0x8040201008040201}) >> 56);
}

// Packs a tile a row of eight pixels at a time, each row as one word. Inline: called from
// both packings, it would otherwise stay a call for each tile, a fifth of the time of a
// page of tiles with values above 3.
inline void pack_tile_words(std::span<const std::uint8_t> raw_picture, std::size_t ty,
                            std::size_t tx, tile_span tile) {
    // A tile row like the one above it, as in blank space and plain shapes, packs to the
    // same two bytes.
    std::uint64_t above = 0;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    for (std::size_t py = 0; py < tile_side; ++py) {
        const std::size_t y = ty * tile_side + py;
        const std::uint64_t pixels =
            load_word(raw_picture.subspan(y * picture_width + tx * tile_side).first<tile_side>());
        if (py == 0 || pixels != above) {
            const std::uint64_t valid = tile_value_bits(pixels);
            low = gather_bits(pixels & valid);
            high = gather_bits((pixels >> 1) & valid);
            above = pixels;
        }
        tile[py] = low;
        tile[py + plane_bytes] = high;
    }
}

#if defined(__SSE2__)

// The low byte of the value, then the high byte, in one store: SSE2 processors are all
// little-endian.
static_assert(std::endian::native == std::endian::little);
void store_pair(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
    std::memcpy(bytes.data(), &value, bytes.size());
}

// Two rows of a tile in one vector register.
struct row_pair {
    __m128i pixels;
};

constexpr std::size_t row_pairs = tile_side / 2;

// Packs a tile two rows at a time: one instruction gathers the top bit of all sixteen
// bytes, where the word arithmetic needs a multiply per row and plane. 1, with nothing
// written, when a pixel is above 3, which pack_tile_words handles.
[[nodiscard]] int pack_tile_vectors(std::span<const std::uint8_t> raw_picture, std::size_t ty,
                                    std::size_t tx, tile_span tile) {
    std::array<row_pair, row_pairs> rows{};
    __m128i seen = _mm_setzero_si128();
    for (std::size_t p = 0; p < row_pairs; ++p) {
        const auto upper = raw_picture.subspan(
            (ty * tile_side + 2 * p) * picture_width + tx * tile_side, tile_side);
        const auto lower = raw_picture.subspan(
            (ty * tile_side + 2 * p + 1) * picture_width + tx * tile_side, tile_side);
        rows[p].pixels =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper.data())),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower.data())));
        seen = _mm_or_si128(seen, rows[p].pixels);
    }
    const __m128i above_three = _mm_and_si128(seen, _mm_set1_epi8(static_cast<char>(0xFC)));
    constexpr int every_byte = 0xFFFF;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(above_three, _mm_setzero_si128())) != every_byte) {
        return 1;
    }
    for (std::size_t p = 0; p < row_pairs; ++p) {
        // Each row's pixels in reverse, so that the leftmost goes to the top bit: the words
        // of each half, then the bytes of each word.
        constexpr int reverse_words = 0x1B;
        __m128i pixels =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(rows[p].pixels, reverse_words), reverse_words);
        pixels = _mm_or_si128(_mm_slli_epi16(pixels, 8), _mm_srli_epi16(pixels, 8));
        // Bit 0, then bit 1, of every pixel to the top of its byte, and gathered: the low
        // byte of each mask is the upper row's, the high byte the lower row's.
        const auto low = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(pixels, 7)));
        const auto high = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_slli_epi16(pixels, 6)));
        // Two rows' bytes side by side in the tile.
        store_pair(tile.subspan(2 * p).first<2>(), low);
        store_pair(tile.subspan(plane_bytes + 2 * p).first<2>(), high);
    }
    return 0;
}

#else

[[nodiscard]] int pack_tile_vectors(std::span<const std::uint8_t> /*raw_picture*/,
                                    std::size_t /*ty*/, std::size_t /*tx*/, tile_span /*tile*/) {
    return 1;
}

#endif

tile_span tile_in(std::span<std::uint8_t, page_size> page, std::size_t tx, std::size_t ty) {
    return page.subspan(tile_row_at(tx, ty, 0)).first<tile_bytes>();
}

#if defined(TILES_WIDE_CODE)

// Eight tiles side by side: a pixel row of them is one 64-byte vector, and they lie one
// after the other in the page.
constexpr std::size_t wide_tiles = 8;
static_assert(sheet_columns % wide_tiles == 0);

// The index of a 16-bit unit that takes, for tile t, the units of its rows 2k and 2k + 1
// from the four 128-bit lanes k, in order: unit 4t + k from unit 8k + t.
constexpr std::array<std::uint16_t, 32> make_tile_units() {
    std::array<std::uint16_t, 32> index{};
    for (std::size_t unit = 0; unit < index.size(); ++unit) {
        index[unit] = static_cast<std::uint16_t>(8 * (unit % 4) + unit / 4);
    }
    return index;
}
constexpr std::array<std::uint16_t, 32> tile_units = make_tile_units();

// Eight plane bytes of eight tiles, byte t of word r being row r of tile t, turned into the
// eight rows of each tile, word t holding tile t's rows.
TILES_WIDE_TARGET __m512i rows_of_tiles(__m512i planes) {
    // In each 128-bit lane, rows 2k and 2k + 1: the two bytes of each tile side by side.
    const __m512i side_by_side = _mm512_set_epi64(
        0x0F070E060D050C04, 0x0B030A0209010800, 0x0F070E060D050C04, 0x0B030A0209010800,
        0x0F070E060D050C04, 0x0B030A0209010800, 0x0F070E060D050C04, 0x0B030A0209010800);
    const __m512i pairs = _mm512_shuffle_epi8(planes, side_by_side);
    return _mm512_permutexvar_epi16(_mm512_loadu_si512(tile_units.data()), pairs);
}

// Packs the eight tiles of tile row ty from column tx on, a pixel row of all eight at a
// time, as pack_tile_words packs each: a pixel above 3 packs as 0. The plane bytes go
// straight into their registers: through an array on the stack, the build with
// AddressSanitizer faulted here when it checked for stack use after return.
TILES_WIDE_TARGET void pack_tiles_wide(std::span<const std::uint8_t> raw_picture, std::size_t ty,
                                       std::size_t tx,
                                       std::span<std::uint8_t, wide_tiles * tile_bytes> tiles) {
    // Each tile row's pixels in reverse, so that the leftmost goes to the top bit.
    const __m512i reverse = _mm512_set_epi64(
        0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
        0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607);
    __m512i low = _mm512_setzero_si512();
    __m512i high = _mm512_setzero_si512();
    for (std::size_t py = 0; py < tile_side; ++py) {
        const auto row = raw_picture.subspan((ty * tile_side + py) * picture_width + tx * tile_side,
                                             wide_tiles * tile_side);
        const __m512i pixels = _mm512_shuffle_epi8(_mm512_loadu_si512(row.data()), reverse);
        const __mmask64 tile_values =
            _mm512_cmple_epu8_mask(pixels, _mm512_set1_epi8(highest_tile_value));
        const auto lane = static_cast<__mmask8>(1U << py);
        low = _mm512_mask_set1_epi64(low, lane,
                                     static_cast<long long>(_mm512_mask_test_epi8_mask(
                                         tile_values, pixels, _mm512_set1_epi8(1))));
        high = _mm512_mask_set1_epi64(high, lane,
                                      static_cast<long long>(_mm512_mask_test_epi8_mask(
                                          tile_values, pixels, _mm512_set1_epi8(2))));
    }
    const __m512i low_rows = rows_of_tiles(low);
    const __m512i high_rows = rows_of_tiles(high);
    // Each tile's first plane, then its second.
    const __m512i first_four = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i last_four = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
    _mm512_storeu_si512(tiles.data(), _mm512_permutex2var_epi64(low_rows, first_four, high_rows));
    _mm512_storeu_si512(tiles.subspan(tiles.size() / 2).data(),
                        _mm512_permutex2var_epi64(low_rows, last_four, high_rows));
}

// Draws the eight tiles of tile row ty from column tx on, a pixel row of all eight at a
// time: in each tile's eight bytes the plane byte of that row, its bits picked out by a test
// against the bit of each pixel.
TILES_WIDE_TARGET void draw_tiles_wide(std::span<const std::uint8_t, wide_tiles * tile_bytes> tiles,
                                       std::span<std::uint8_t> raw_picture, std::size_t ty,
                                       std::size_t tx) {
    const __m512i first_four = _mm512_loadu_si512(tiles.data());
    const __m512i last_four = _mm512_loadu_si512(tiles.subspan(tiles.size() / 2).data());
    // Each tile's first plane, then its second, one tile to a 64-bit lane.
    const __m512i low = _mm512_permutex2var_epi64(
        first_four, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), last_four);
    const __m512i high = _mm512_permutex2var_epi64(
        first_four, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), last_four);
    // Byte 0 of each lane's plane eight times over, in both lanes of each 128-bit lane;
    // with py in the low bits, byte py instead.
    const __m512i lane_first_byte = _mm512_mask_blend_epi64(0xAA, _mm512_setzero_si512(),
                                                            _mm512_set1_epi64(0x0808080808080808));
    // The leftmost pixel from the top bit.
    const __m512i pixel_bits = _mm512_set1_epi64(0x0102040810204080);
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i two = _mm512_set1_epi8(2);
    for (std::size_t py = 0; py < tile_side; ++py) {
        const __m512i row_byte =
            _mm512_or_si512(lane_first_byte, _mm512_set1_epi8(static_cast<char>(py)));
        const __m512i low_bytes = _mm512_shuffle_epi8(low, row_byte);
        const __m512i high_bytes = _mm512_shuffle_epi8(high, row_byte);
        const __mmask64 low_set = _mm512_test_epi8_mask(low_bytes, pixel_bits);
        const __mmask64 high_set = _mm512_test_epi8_mask(high_bytes, pixel_bits);
        // Bit 0 from the first plane, bit 1 from the second.
        const __m512i low_pixels = _mm512_maskz_mov_epi8(low_set, one);
        const __m512i pixels =
            _mm512_mask_mov_epi8(low_pixels, high_set, _mm512_or_si512(low_pixels, two));
        const std::size_t y = ty * tile_side + py;
        _mm512_storeu_si512(&raw_picture[y * picture_width + tx * tile_side], pixels);
    }
}

#endif

#if defined(__SSE2__)

// Draws a tile two rows at a time: each plane byte spread over the eight bytes of its row,
// its bits picked out by compares, where the table takes two loads per row.
void draw_tile_vectors(tile_span_const tile, std::span<std::uint8_t> raw_picture, std::size_t tx,
                       std::size_t ty) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile.data()));
    // Each byte of plane 0, then of plane 1, twice over, then four times (rows 0 to 3, 4 to
    // 7), then eight times: two rows in each vector.
    const __m128i low = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i high = _mm_unpackhi_epi8(bytes, bytes);
    const __m128i low_top = _mm_unpacklo_epi16(low, low);
    const __m128i low_bottom = _mm_unpackhi_epi16(low, low);
    const __m128i high_top = _mm_unpacklo_epi16(high, high);
    const __m128i high_bottom = _mm_unpackhi_epi16(high, high);
    const std::array<row_pair, row_pairs> low_rows = {
        {{_mm_unpacklo_epi32(low_top, low_top)},
         {_mm_unpackhi_epi32(low_top, low_top)},
         {_mm_unpacklo_epi32(low_bottom, low_bottom)},
         {_mm_unpackhi_epi32(low_bottom, low_bottom)}}};
    const std::array<row_pair, row_pairs> high_rows = {
        {{_mm_unpacklo_epi32(high_top, high_top)},
         {_mm_unpackhi_epi32(high_top, high_top)},
         {_mm_unpacklo_epi32(high_bottom, high_bottom)},
         {_mm_unpackhi_epi32(high_bottom, high_bottom)}}};
    // The leftmost pixel from the top bit.
    const __m128i bit = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, static_cast<char>(0x80), 1, 2, 4, 8,
                                     16, 32, 64, static_cast<char>(0x80));
    for (std::size_t pair = 0; pair < row_pairs; ++pair) {
        // 0xFF where the bit is set: bit 0 from the low plane, bit 1 from the high one.
        const __m128i low_set = _mm_cmpeq_epi8(_mm_and_si128(low_rows[pair].pixels, bit), bit);
        const __m128i high_set = _mm_cmpeq_epi8(_mm_and_si128(high_rows[pair].pixels, bit), bit);
        const __m128i pixels = _mm_or_si128(_mm_and_si128(low_set, _mm_set1_epi8(1)),
                                            _mm_and_si128(high_set, _mm_set1_epi8(2)));
        const std::size_t y = ty * tile_side + 2 * pair;
        auto* const upper = &raw_picture[y * picture_width + tx * tile_side];
        auto* const lower = &raw_picture[(y + 1) * picture_width + tx * tile_side];
        _mm_storel_epi64(reinterpret_cast<__m128i*>(upper), pixels);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lower), _mm_unpackhi_epi64(pixels, pixels));
    }
}

#endif

// Draws a tile a row at a time, each plane byte spread over the eight pixels by the table.
void draw_tile_words(tile_span_const tile, std::span<std::uint8_t> raw_picture, std::size_t tx,
                     std::size_t ty) {
    for (std::size_t py = 0; py < tile_side; ++py) {
        const std::uint64_t pixels = spread[tile[py]] | (spread[tile[py + plane_bytes]] << 1);
        const std::size_t y = ty * tile_side + py;
        std::memcpy(&raw_picture[y * picture_width + tx * tile_side], &pixels, tile_side);
    }
}

tile_span_const tile_of(std::span<const std::uint8_t, page_size> page, std::size_t tx,
                        std::size_t ty) {
    return page.subspan(tile_row_at(tx, ty, 0)).first<tile_bytes>();
}

}  // namespace

namespace fast {

void draw_sheet_portable(std::span<const std::uint8_t, page_size> page,
                         std::span<std::uint8_t> raw_picture) {
#if defined(__SSE2__)
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; ++tx) {
            draw_tile_vectors(tile_of(page, tx, ty), raw_picture, tx, ty);
        }
    }
#else
    draw_sheet_words(page, raw_picture);
#endif
}

#if defined(TILES_WIDE_CODE)

TILES_WIDE_TARGET void draw_sheet_wide(std::span<const std::uint8_t, page_size> page,
                                       std::span<std::uint8_t> raw_picture) {
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; tx += wide_tiles) {
            draw_tiles_wide(page.subspan(tile_row_at(tx, ty, 0)).first<wide_tiles * tile_bytes>(),
                            raw_picture, ty, tx);
        }
    }
}

#endif

void draw_sheet_words(std::span<const std::uint8_t, page_size> page,
                      std::span<std::uint8_t> raw_picture) {
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; ++tx) {
            draw_tile_words(tile_of(page, tx, ty), raw_picture, tx, ty);
        }
    }
}

void pack_sheet_portable(std::span<const std::uint8_t> raw_picture,
                         std::span<std::uint8_t, page_size> page) {
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; ++tx) {
            const tile_span tile = tile_in(page, tx, ty);
            if (pack_tile_vectors(raw_picture, ty, tx, tile) != 0) {
                pack_tile_words(raw_picture, ty, tx, tile);
            }
        }
    }
}

#if defined(TILES_WIDE_CODE)

TILES_WIDE_TARGET void pack_sheet_wide(std::span<const std::uint8_t> raw_picture,
                                       std::span<std::uint8_t, page_size> page) {
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; tx += wide_tiles) {
            pack_tiles_wide(raw_picture, ty, tx,
                            page.subspan(tile_row_at(tx, ty, 0)).first<wide_tiles * tile_bytes>());
        }
    }
}

#endif

void pack_sheet_words(std::span<const std::uint8_t> raw_picture,
                      std::span<std::uint8_t, page_size> page) {
    for (std::size_t ty = 0; ty < sheet_rows; ++ty) {
        for (std::size_t tx = 0; tx < sheet_columns; ++tx) {
            pack_tile_words(raw_picture, ty, tx, tile_in(page, tx, ty));
        }
    }
}

}  // namespace fast
