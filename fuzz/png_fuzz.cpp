// Feeds arbitrary bytes to the PNG reader (read_png_picture, which tilecheck takes and
// read_png_values wraps) and holds it to the plain model of the tests: a file refused
// before its image leaves the picture as it was and shows nothing, a damaged chunk (a bad
// CRC, one past the end of the file, no IEND) is always refused, and a picture of 8-bit
// samples that both read gives the model's values, by values or by colour as its palette
// says, with the same first stray pixel, and shows the model's palette or colours. The
// byte behind the pixels is never touched. Each input is read against the colours of
// fuzz/png_colours.hpp, which its length chooses.
//
// A mutated byte almost always breaks its chunk's CRC, which ends the read there; so the
// mutator mends the CRCs of most of its inputs, and for some mutates the image data
// inflated and deflates it again, so that the inputs reach the rows and their colours.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "fuzz/harness.hpp"
#include "fuzz/png_colours.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "picture_geometry/picture_geometry.hpp"
#include "png_picture/png_picture.hpp"
#include "tests/model/png_file.hpp"

// libFuzzer's own mutation of a byte array, for the mutator below.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

constexpr std::size_t channels = 3;
constexpr int colour_count = 4;

// What the model makes of a pixel's colour: the one colour it equals, else the one it lies
// within the tolerance of; how many it matched.
struct model_match {
    int count = 0;
    std::uint8_t value = 0;
};

model_match match(std::span<const std::uint8_t, channels> colour, const value_colours& colours) {
    model_match equal;
    model_match near;
    for (int v = 0; v < colour_count; ++v) {
        int farthest = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const int wanted = colours.at(static_cast<std::size_t>(v) * channels + c);
            farthest = std::max(farthest, std::abs(int{colour[c]} - wanted));
        }
        if (farthest == 0) {
            equal = {equal.count + 1, static_cast<std::uint8_t>(v)};
        }
        if (farthest <= png_colour_tolerance) {
            near = {near.count + 1, static_cast<std::uint8_t>(v)};
        }
    }
    return equal.count != 0 ? equal : near;
}

// The colour of pixel i of the model's picture, or none for a palette index past the
// palette (which libpng refuses or reads as it likes).
std::optional<std::array<std::uint8_t, channels>> pixel_colour(
    const model::read_png_picture& picture, std::size_t i) {
    const std::size_t samples = model::channels_of(picture.colour_type);
    const auto first = picture.samples.begin() + static_cast<std::ptrdiff_t>(i * samples);
    if (picture.colour_type == model::palette_type) {
        const std::size_t entry = std::size_t{*first} * channels;
        if (entry + channels > picture.palette.size()) {
            return std::nullopt;
        }
        return std::array<std::uint8_t, channels>{
            picture.palette[entry], picture.palette[entry + 1], picture.palette[entry + 2]};
    }
    if (samples <= 2) {  // grey, and grey with alpha
        return std::array<std::uint8_t, channels>{*first, *first, *first};
    }
    return std::array<std::uint8_t, channels>{*first, *(first + 1), *(first + 2)};
}

bool palette_shows(const model::read_png_picture& picture, const value_colours& colours) {
    return picture.colour_type == model::palette_type && picture.palette.size() >= colours.size() &&
           std::equal(colours.begin(), colours.end(), picture.palette.begin());
}

// A picture the reader read whole, against the model's reading of the same file.
void check_against_model(const png_reading& reading, std::span<const std::uint8_t> picture,
                         const png_shown& shown, const model::read_png_picture& expected,
                         const value_colours& colours) {
    check(expected.width == picture_width && expected.height == picture_height);
    const bool by_values = palette_shows(expected, colours);
    check(by_values == (reading.way == png_read_way::values));
    if (by_values) {
        check(std::equal(expected.samples.begin(), expected.samples.end(), picture.begin()));
        // The palette shown: the file's entries, black for those it lacks.
        check(expected.palette.size() <= shown.palette.size());
        check(std::equal(expected.palette.begin(), expected.palette.end(), shown.palette.begin()));
        check(std::all_of(
            shown.palette.begin() + static_cast<std::ptrdiff_t>(expected.palette.size()),
            shown.palette.end(), [](std::uint8_t level) { return level == 0; }));
        return;
    }
    std::optional<png_stray_pixel> stray;
    png_refusal refusal = png_refusal::none;
    bool every_colour_known = true;
    for (std::size_t i = 0; i < picture_pixels; ++i) {
        const auto colour = pixel_colour(expected, i);
        if (!colour) {
            every_colour_known = false;
            continue;
        }
        check(std::equal(colour->begin(), colour->end(),
                         shown.rgb.begin() + static_cast<std::ptrdiff_t>(i * channels)));
        const model_match found = match(*colour, colours);
        check(picture[i] == (found.count == 1 ? found.value : png_unread_value));
        const std::size_t x = i % picture_width;
        const std::size_t y = i / picture_width;
        if (found.count != 1 && x < sheet_width && y < sheet_height && !stray) {
            stray = png_stray_pixel{.x = x, .y = y, .colour = *colour};
            refusal = found.count == 0 ? png_refusal::unmatched_colour : png_refusal::two_colours;
        }
    }
    if (every_colour_known) {
        check(reading.refusal == refusal);
        check(reading.stray.has_value() == stray.has_value());
        if (stray) {
            check(reading.stray->x == stray->x && reading.stray->y == stray->y &&
                  reading.stray->colour == stray->colour);
        }
    }
}

// The model's faults in the chunks themselves, each of which the reader must refuse.
bool damaged_chunks(std::string_view fault) {
    return fault == "no IEND" || fault == "chunk past the end" || fault.starts_with("CRC of ");
}

// ---- Mutator -------------------------------------------------------------------------

constexpr std::size_t framing = 12;  // a chunk's length, type and CRC
// The most image data inflated for a mutation: a 320 x 200 picture of 16-bit red, green,
// blue and alpha, and its filter bytes, is 512,200 bytes.
constexpr std::size_t largest_image_data = std::size_t{1} << 20U;

struct chunk_at {
    std::size_t at = 0;
    std::uint32_t length = 0;
};

// The chunks of `file` that lie whole in it, in turn.
std::vector<chunk_at> chunks_of(std::span<const std::uint8_t> file) {
    std::vector<chunk_at> chunks;
    if (file.size() < model::png_signature.size()) {
        return chunks;
    }
    for (std::size_t at = model::png_signature.size(); file.size() - at >= framing;) {
        const std::uint32_t length = model::be32_at(file, at);
        if (length > file.size() - at - framing) {
            break;
        }
        chunks.push_back({at, length});
        at += framing + length;
    }
    return chunks;
}

void mend_crcs(std::span<std::uint8_t> file) {
    for (const chunk_at& chunk : chunks_of(file)) {
        const auto crc = crc32(0, file.data() + chunk.at + 4, chunk.length + 4);
        model::set_be32(file, chunk.at + 8 + chunk.length, static_cast<std::uint32_t>(crc));
    }
}

bool is_image_data(std::span<const std::uint8_t> file, const chunk_at& chunk) {
    constexpr std::string_view idat = "IDAT";
    return std::equal(idat.begin(), idat.end(),
                      file.begin() + static_cast<std::ptrdiff_t>(chunk.at + 4));
}

// The file with its image data inflated, mutated and deflated into one IDAT where the
// first one was; its new size, or none when it has no image data that inflates or the
// new file would not fit in `max_size`.
std::optional<std::size_t> mutate_image_data(std::span<std::uint8_t> file, std::size_t size,
                                             std::size_t max_size) {
    const auto input = file.first(size);
    const std::vector<chunk_at> chunks = chunks_of(input);
    std::vector<std::uint8_t> deflated;
    for (const chunk_at& chunk : chunks) {
        if (is_image_data(input, chunk)) {
            const auto body = input.subspan(chunk.at + 8, chunk.length);
            deflated.insert(deflated.end(), body.begin(), body.end());
        }
    }
    static std::vector<std::uint8_t> rows(largest_image_data);
    uLongf inflated = rows.size();
    const int result =
        uncompress(rows.data(), &inflated, deflated.data(), static_cast<uLong>(deflated.size()));
    if (deflated.empty() || (result != Z_OK && result != Z_BUF_ERROR) || inflated == 0) {
        return std::nullopt;
    }
    inflated = LLVMFuzzerMutate(rows.data(), inflated, rows.size());
    model::png_bytes out(input.begin(),
                         input.begin() + static_cast<std::ptrdiff_t>(model::png_signature.size()));
    bool placed = false;
    for (const chunk_at& chunk : chunks) {
        const auto whole = input.subspan(chunk.at, framing + chunk.length);
        if (!is_image_data(input, chunk)) {
            out.insert(out.end(), whole.begin(), whole.end());
        } else if (!placed) {
            // zlib's fastest level: the mutator runs before every input.
            uLongf length = compressBound(static_cast<uLong>(inflated));
            model::png_bytes data(length);
            if (compress2(data.data(), &length, rows.data(), static_cast<uLong>(inflated),
                          Z_BEST_SPEED) != Z_OK) {
                return std::nullopt;
            }
            data.resize(length);
            const model::png_bytes idat = model::png_chunk("IDAT", data);
            out.insert(out.end(), idat.begin(), idat.end());
            placed = true;
        }
    }
    if (out.size() > max_size) {
        return std::nullopt;
    }
    std::copy(out.begin(), out.end(), file.begin());
    return out.size();
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    const std::span<std::uint8_t> file(data, max_size);
    // One in four of the inputs mutated as bytes alone, their CRCs as they come.
    switch (seed % 4) {
        case 0:
            return LLVMFuzzerMutate(data, size, max_size);
        case 1:
            if (const auto mutated = mutate_image_data(file, size, max_size)) {
                return *mutated;
            }
            break;
        default:
            break;
    }
    const std::size_t mutated = LLVMFuzzerMutate(data, size, max_size);
    mend_crcs(file.first(mutated));
    return mutated;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands every input over in a heap block of exactly its length, so a read
    // past its end is caught as it is.
    const std::span<const std::uint8_t> bytes(data, size);
    const value_colours& colours = png_fuzz_colours(size);

    const std::vector<std::uint8_t>& before = previous_picture();
    static std::vector<std::uint8_t> picture(raw_picture_size);
    picture = before;  // one copy of equal size, no allocation
    // tilecheck's reading, which tileput's is with what the picture shows left out.
    png_shown shown;
    const png_reading reading = read_png_picture(bytes, picture, colours, shown);
    check(picture.back() == before.back());
    check(reading.refusal != png_refusal::not_found && reading.refusal != png_refusal::too_large);

    const bool signed_file =
        size >= model::png_signature.size() &&
        std::equal(model::png_signature.begin(), model::png_signature.end(), bytes.begin());
    check((reading.refusal == png_refusal::not_png) == !signed_file);

    const bool read_whole = reading.refusal == png_refusal::none ||
                            reading.refusal == png_refusal::unmatched_colour ||
                            reading.refusal == png_refusal::two_colours;
    if (!read_whole) {
        check(picture == before);
        check(!reading.stray && shown.palette.empty() && shown.rgb.empty());
        return 0;
    }
    // What the picture shows: its palette read by values, each pixel's colour by colour.
    const bool by_values = reading.way == png_read_way::values;
    check(shown.palette.size() == (by_values ? 3 * std::size_t{256} : 0));
    check(shown.rgb.size() == (by_values ? 0 : channels * picture_pixels));
    // Read by colour, every pixel has a value of the four colours or the unread value, and
    // only a stray pixel in the tile sheet refuses the picture.
    if (reading.way == png_read_way::colours) {
        check(std::all_of(picture.begin(), picture.end() - 1,
                          [](std::uint8_t value) { return value <= png_unread_value; }));
    }
    check(reading.stray.has_value() == (reading.refusal != png_refusal::none));
    check(!reading.stray || (reading.stray->x < sheet_width && reading.stray->y < sheet_height));

    const model::read_png_picture expected = model::read_png(bytes);
    check(!damaged_chunks(expected.fault));
    if (expected.fault.empty()) {
        check_against_model(reading, std::span(picture).first(picture_pixels), shown, expected,
                            colours);
    }
    return 0;
}
