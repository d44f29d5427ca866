// --fix: a picture written again as tilegrab writes it, each pixel's value taken from its
// colour, after the file as the paint program saved it is kept under a name of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pcx_picture/pcx_picture.hpp"

struct mend_outcome {
    std::string kept;         // where the picture as saved is kept
    std::string not_written;  // the file that could not be written, when one could not
    std::string reason;       // the system's message for that
    // The picture is the mended one: written, or in place though its folder could not be
    // flushed after it.
    bool mended = false;
};

// The first of "5.ORIG.PCX", "5.ORIG2.PCX", ... for "5.PCX" (of "5.ORIG.PNG", ... for
// "5.PNG") that names no file yet, so that no earlier original is ever replaced.
[[nodiscard]] std::string free_original_name(const std::string& picture);

// Where the picture's bytes `original` are kept: the first of those names that names no
// file yet or holds exactly these bytes (left by a run stopped before it replaced the
// picture), and whether it already holds them.
struct original_place {
    std::string name;
    bool holds_it = false;
};
[[nodiscard]] original_place original_place_of(const std::string& picture,
                                               std::span<const std::uint8_t> original);

// The file that --fix writes for the picture of `values` (320 x 200), as tilegrab writes it
// with `colours` for values 0 to 3: a PCX file, or with `png` a PNG file (empty when the PNG
// writer fails, which the buffer's size rules out).
[[nodiscard]] std::vector<std::uint8_t> mended_file(std::span<const std::uint8_t> values,
                                                    const value_colours& colours, bool png);

// Keeps `original`, the bytes of the file `picture`, at original_place_of with the
// picture's permission bits, then replaces the picture durably with `mended`. 0 when both
// are written; else the picture is as it was, unless outcome.mended says that only the
// flush of its folder failed. A kept original in place whose folder could not be flushed
// stays: it holds the picture's bytes, so the next run takes it again.
[[nodiscard]] int mend_picture(const std::string& picture, std::span<const std::uint8_t> original,
                               std::span<const std::uint8_t> mended, mend_outcome& outcome);
