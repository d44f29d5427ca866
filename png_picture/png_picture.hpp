// The PNG picture file, through libpng: tilegrab's picture as a 320 x 200 image of 8-bit
// palette values (colour type 3) with the PCX picture's 256 palette entries, and the
// reading of any PNG of that size a paint program saves, by its values or by its colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "picture_geometry/picture_geometry.hpp"

// ---- Writer --------------------------------------------------------------------------

// Builds the PNG file of the picture in `png_file`: the PCX picture's palette (`colours`
// in entries 0 to 3) and its pixel values, every row unfiltered, deflated as runs (zlib's
// run-length strategy). Gives its length, or none when it would not fit in `png_file`;
// any buffer of pcx_file_size bytes holds it. The memory a write takes (some 300 KiB) is
// kept for the next one until the program ends.
[[nodiscard]] std::optional<std::size_t> build_pngfile(
    std::span<const std::uint8_t> raw_picture, std::span<std::uint8_t> png_file,
    const value_colours& colours = standard_value_colours);

// Builds the file in `png_file` and writes it as `path`, created or emptied, in one block;
// 1 when the file cannot be built, created or written whole. Prints nothing.
[[nodiscard]] int write_pngfile(const std::string& path, std::span<const std::uint8_t> raw_picture,
                                std::span<std::uint8_t> png_file,
                                const value_colours& colours = standard_value_colours);

// ---- Reader --------------------------------------------------------------------------

// How near a pixel's colour must lie to one of the four colours to be read as it: at most
// this far in each of red, green and blue. The one tolerance of PNG pictures, for tileput
// and tilecheck alike; PCX pictures keep nes_colours' pcx_colour_tolerance.
inline constexpr int png_colour_tolerance = 0x08;

// A picture file larger than this is refused unread: far more than any 320 x 200 PNG a
// paint program writes, its extra chunks included.
inline constexpr std::uint64_t png_read_limit = std::uint64_t{16} * 1024 * 1024;

// The value given to a pixel outside the tile sheet whose colour is none of the four, or
// near two of them: no tile value, so that it never passes for the background.
inline constexpr std::uint8_t png_unread_value = 4;

enum class png_refusal {
    none = 0,          // the picture is read
    not_found,         // the file cannot be opened
    too_large,         // the file holds more than png_read_limit bytes
    not_png,           // it does not start with the PNG signature
    truncated,         // the file ends before the image does
    damaged,           // libpng refuses it: a CRC error, a chunk too large, bad data
    bad_dimensions,    // not 320 x 200 pixels
    unmatched_colour,  // a tile-sheet pixel whose colour is none of the four
    two_colours,       // a tile-sheet pixel whose colour lies near two of the four
};

enum class png_read_way {
    values,   // a palette whose entries 0 to 3 show the four colours
    colours,  // every other picture: each pixel matched to the four colours
};

// A tile-sheet pixel that refuses a picture read by colour.
struct png_stray_pixel {
    std::size_t x = 0;
    std::size_t y = 0;
    std::array<std::uint8_t, 3> colour{};
};

struct png_reading {
    png_refusal refusal = png_refusal::none;
    png_read_way way = png_read_way::values;
    std::optional<png_stray_pixel> stray;  // unmatched_colour, two_colours
    std::string detail;                    // damaged: libpng's words
};

// The value (0 to 3) of the one of the four colours that `colour` equals, else of the one
// it lies within png_colour_tolerance of; none when it lies near none of them, or near two.
[[nodiscard]] std::optional<std::uint8_t> png_colour_value(std::span<const std::uint8_t, 3> colour,
                                                           const value_colours& colours);

// Whether `colour` lies near two or more of the four colours and equals none, so that it
// tells no value.
[[nodiscard]] bool png_colour_near_two(std::span<const std::uint8_t, 3> colour,
                                       const value_colours& colours);

// What a picture shows beside the values read: the palette of one read by values (256
// entries, those it lacks black), each pixel's red, green and blue of one read by colour.
struct png_shown {
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> rgb;
};

// Reads the whole PNG file held in `file` into the picture's 320 x 200 values: by values
// (values 4 to 255 kept, as a PCX picture's are) when it is a palette picture whose
// entries 0 to 3 are `colours`, else by colour, each pixel given the value of the one
// colour it equals or lies within png_colour_tolerance of. Alpha, gamma and every other
// ancillary chunk are ignored; a CRC error in any chunk refuses it.
[[nodiscard]] png_reading read_png_values(std::span<const std::uint8_t> file,
                                          std::span<std::uint8_t> raw_picture,
                                          const value_colours& colours = standard_value_colours);

// The same, keeping in `shown` what the picture shows.
[[nodiscard]] png_reading read_png_picture(std::span<const std::uint8_t> file,
                                           std::span<std::uint8_t> raw_picture,
                                           const value_colours& colours, png_shown& shown);

// Reads the file `path` once whole into `bytes`: not_found when it cannot be read (the
// cause in file_error_text), too_large past png_read_limit, else none.
[[nodiscard]] png_refusal read_pngfile_bytes(const std::string& path, file_bytes& bytes);

// The same from the file `path`, read once whole; not_found when it cannot be read.
[[nodiscard]] png_reading load_pngfile(const std::string& path, std::span<std::uint8_t> raw_picture,
                                       const value_colours& colours = standard_value_colours);

// The reader's message for the refusal, as a program prints it after "Failed!\n", `tile`
// being the tile that shows the stray pixel; not_found's is followed by the file's name.
// Empty for none.
[[nodiscard]] std::string png_refusal_message(const png_reading& reading, std::uint16_t tile);
