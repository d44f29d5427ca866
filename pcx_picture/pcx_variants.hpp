// The PCX variants that paint programs save, read into the colour of every pixel: 8 bits
// in one plane with the 256-colour palette at the end, 8 bits in 3 or 4 planes (red,
// green, blue and alpha), 4, 2 and 1 bits in one plane and 1 bit in 2 to 4 planes with
// the 16-colour palette of the header, run-length encoded or stored (encoding byte 0).
// This is the reading of a picture by what it shows; tileput's reader, by its values
// alone, is load_pcxfile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What the header says of the picture's layout.
struct pcx_layout {
    std::uint8_t version = 0;
    std::uint8_t encoding = 0;  // 0 stored, any other value run-length codes
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t planes = 0;
    int width = 0;   // xmax - xmin + 1
    int height = 0;  // ymax - ymin + 1
    int bytes_per_line = 0;

    bool operator==(const pcx_layout&) const = default;
};

// Where the colours of a picture of values come from.
enum class pcx_palette_source {
    trailer,          // 8 bits in one plane: the 768 bytes after the marker 0x0C at the end
    header,           // 16 colours or fewer: the header's 16 entries
    default_palette,  // version 3, "no palette": the 16 CGA colours tilegrab writes
    black_and_white,  // 1 bit, whose header entries 0 and 1 are alike: black and white
    none,             // 8 bits in one plane without the palette at the end: no colours known
    direct,           // 3 or 4 planes of 8 bits: each pixel carries its colour
};

enum class pcx_read_status {
    read,
    short_header,     // fewer than 128 bytes
    unknown_variant,  // bits per pixel and planes of no variant above
    other_size,       // not 320 x 200 pixels; nothing decoded
    short_lines,      // bytes per line fewer than a plane's row of pixels needs
    cut_short,        // the image data ends before the last row
};

// Why --fix cannot read the picture by its colours, for each status but `read`; for
// `read`, that the picture has no palette at its end.
[[nodiscard]] const char* read_status_message(pcx_read_status status);

inline constexpr std::size_t pcx_palette_entries = 256;

// A 320 x 200 picture as it shows: its layout, and for each pixel, row-major, its colour
// (red, green, blue); for the variants of values also each pixel's value and the palette.
struct pcx_colours {
    pcx_layout layout;
    pcx_palette_source palette_source = pcx_palette_source::none;
    // Red, green, blue each; 0 for the entries that the source does not give.
    std::array<std::uint8_t, 3 * pcx_palette_entries> palette{};
    std::vector<std::uint8_t> values;  // 64,000 values; empty for the direct variants
    std::vector<std::uint8_t> rgb;     // 192,000 bytes; empty when no colours are known
};

// The layout from the header of `file` (parse_pcx_header); 0 when it was read, 1, and
// `layout` untouched, when the file is shorter than a header.
[[nodiscard]] int read_pcx_layout(std::span<const std::uint8_t> file, pcx_layout& layout);

// Reads the whole file `file` into `picture`, which starts afresh (its vectors keep their
// memory, for a caller that reads many files into one). Each scan line holds
// its planes one after the other, bytes_per_line bytes each; a run that passes the end of
// its scan line is cut there, as tileput's reader cuts it, and the bytes beyond a plane's
// pixels are padding. The layout is set unless the header is short, the palette and its
// source whenever the variant is known (the 256-colour palette found from the end of the
// file, whatever the image data holds); values and rgb only when the picture is decoded
// (read or cut_short). In a picture cut short, the bytes of image data that the file
// lacks count as 0.
[[nodiscard]] pcx_read_status read_pcx_colours(std::span<const std::uint8_t> file,
                                               pcx_colours& picture);
