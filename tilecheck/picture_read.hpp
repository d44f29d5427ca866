// A picture file read both ways: by its values as tileput reads it, and by what it shows,
// the colour of each pixel, as far as the file tells it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_refusal.hpp"
#include "pcx_picture/pcx_variants.hpp"
#include "png_picture/png_picture.hpp"
#include "rom_image/tile_layout.hpp"
#include "tilecheck/sheet_check.hpp"
#include "tilecheck/tile_colours.hpp"

struct picture_file {
    bool found = false;
    file_bytes bytes;  // the file, read once: whole, or its start when it is too large
    // What is at the name when it could not be opened, and the system's reason.
    path_kind kind = path_kind::regular;
    std::string open_error;
    // Why tileput refuses the picture; none when it loads it.
    pcx_refusal refusal = pcx_refusal::none;
    // A PNG picture read by colour: its tile-sheet pixels near two of the colours.
    std::uint32_t png_near_two = 0;
    bool has_layout = false;
    pcx_layout layout;
    // How the reading by colour went, when the picture was read so.
    std::optional<pcx_read_status> colour_reading;
    bool palette_known = false;
    std::array<std::uint8_t, 3 * pcx_palette_entries> palette{};
    std::vector<std::uint8_t> values;  // what tileput loads; empty when it refuses
    // Each pixel's tile colour by the reading by colour; or the tile colour of each value,
    // for a picture that tileput loads; empty when unknown.
    std::vector<std::uint8_t> tile_colours;
    std::vector<std::uint8_t> value_tile_colours;
    std::vector<std::uint8_t> rgb;                 // from the reading by colour; may be empty
    tile_palette tiles = standard_tile_palette();  // the colours the tile colours are of
    // Stored without run-length codes: the first pixel whose value tileput reads otherwise,
    // and whether any such pixel lies in the tile sheet (the rest tileput drops).
    std::optional<std::size_t> stored_differs_at;
    bool stored_differs_in_sheet = false;
    // A PNG picture: how tileput reads it, and the words of its refusal as tileput prints
    // them. Its tile colours are then the PNG reader's, by png_colour_tolerance.
    std::optional<png_reading> png;
    std::string png_refusal_text;

    [[nodiscard]] seen_picture seen() const;
    // Whether tileput refuses it, missing, as a PCX picture or as a PNG one.
    [[nodiscard]] bool refused() const;
};

// Reads the picture file `path`, opening it once and reading its bytes once, then reads
// them both ways with picture_of_bytes.
[[nodiscard]] picture_file read_picture_file(const std::string& path,
                                             std::span<std::uint8_t> raw_picture,
                                             const tile_palette& tiles);

// The picture that a file of these bytes holds, using `raw_picture` (the picture buffer)
// for tileput's reading, its colours read as the tile colours of `tiles`.
[[nodiscard]] picture_file picture_of_bytes(file_bytes file, std::span<std::uint8_t> raw_picture,
                                            const tile_palette& tiles);

// The PNG picture file `path` (--png), read once, as tileput --png reads it by `tiles`, a
// stray pixel's tile named as `layout` places it.
[[nodiscard]] picture_file read_png_picture_file(const std::string& path,
                                                 std::span<std::uint8_t> raw_picture,
                                                 const tile_palette& tiles, tile_layout layout);

// The PNG picture that a file of these bytes holds, read so.
[[nodiscard]] picture_file png_picture_of_bytes(file_bytes file,
                                                std::span<std::uint8_t> raw_picture,
                                                const tile_palette& tiles, tile_layout layout);

// Reads the picture's colours again as the tile colours of `tiles`: none when two of them
// are too close to tell apart.
void read_by_colours(picture_file& picture, const tile_palette& tiles);
