#include "conversions/conversions.hpp"

#include <array>

#include "pcx_picture/pcx_codec.hpp"
#include "rom_image/tile_sheet.hpp"
#include "word_vectors/wide_code.hpp"

#if TILES_FAST_PATHS
#include "pcx_picture/fast/decoder.hpp"
#include "pcx_picture/fast/encoder.hpp"
#include "rom_image/fast/tile_sheet.hpp"
#endif

namespace {

constexpr conversions plain = {.name = "plain",
                               .draw_sheet = draw_sheet,
                               .pack_sheet = pack_sheet,
                               .encode_image = encode_image,
                               .decode_image = decode_image};

#if TILES_FAST_PATHS

constexpr conversions words = {.name = "words",
                               .draw_sheet = fast::draw_sheet_words,
                               .pack_sheet = fast::pack_sheet_words,
                               .encode_image = fast::encode_image_words,
                               .decode_image = fast::decode_image_words};

constexpr conversions portable = {.name = "portable",
                                  .draw_sheet = fast::draw_sheet_portable,
                                  .pack_sheet = fast::pack_sheet_portable,
                                  .encode_image = fast::encode_image_portable,
                                  .decode_image = fast::decode_image_portable};

#if defined(TILES_WIDE_CODE)
constexpr conversions wide = {.name = "wide",
                              .draw_sheet = fast::draw_sheet_wide,
                              .pack_sheet = fast::pack_sheet_wide,
                              .encode_image = fast::encode_image_wide,
                              .decode_image = fast::decode_image_wide};
constexpr std::array<conversions, 4> built = {plain, words, portable, wide};
#else
constexpr std::array<conversions, 3> built = {plain, words, portable};
#endif

#else

constexpr std::array<conversions, 1> built = {plain};

#endif

// The sets built for AVX-512BW come last, so that a processor without it runs those
// before them.
std::size_t runnable_count() {
#if TILES_FAST_PATHS && defined(TILES_WIDE_CODE)
    return runs_wide_code() ? built.size() : built.size() - 1;
#else
    return built.size();
#endif
}

}  // namespace

const conversions& chosen_conversions() {
    static const conversions& chosen = built[runnable_count() - 1];
    return chosen;
}

std::span<const conversions> runnable_conversions() {
    return std::span(built).first(runnable_count());
}
