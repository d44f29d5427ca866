// --fix: a picture written again as tilegrab writes it, each pixel's value taken from its
// colour, after the file as the paint program saved it is kept under a name of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct mend_result {
    int failed = 0;           // 1 when a file could not be written; the picture is as it was
    std::string kept;         // where the picture as saved is kept
    std::string not_written;  // the file that could not be written
    std::string reason;       // the system's message for that
};

// The first of "5.ORIG.PCX", "5.ORIG2.PCX", ... for "5.PCX" that names no file yet, so
// that no earlier original is ever replaced.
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

// Keeps the file `picture` at original_place_of, with its permission bits, then replaces
// it durably with the picture of `values` (320 x 200).
[[nodiscard]] mend_result mend_picture(const std::string& picture,
                                       std::span<const std::uint8_t> values);
