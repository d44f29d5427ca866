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
};

// The first of "5.ORIG.PCX", "5.ORIG2.PCX", ... for "5.PCX" that names no file yet, so
// that no earlier original is ever replaced.
[[nodiscard]] std::string free_original_name(const std::string& picture);

// Keeps the file `picture` under free_original_name, then replaces it durably with the
// picture of `values` (320 x 200).
[[nodiscard]] mend_result mend_picture(const std::string& picture,
                                       std::span<const std::uint8_t> values);
