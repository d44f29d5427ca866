// Why tileput's reader refuses a picture, and the one place that words each reason.
#pragma once

#include <string>

enum class pcx_refusal {
    none = 0,        // the picture is read
    bad_depth,       // not 8 bits per pixel
    bad_dimensions,  // not 320 x 200 pixels
    bad_planes,      // not one plane
    short_lines,     // lines shorter than a row of 320 pixels
    truncated,       // the file ends in the header or before the last row
    not_found,       // the file cannot be opened
    too_large,       // the codes go on past the start that is read of a file too large
};

// The reader's message for the refusal, as it prints it after "Failed!\n"; the message of
// not_found is followed by the file's name. Empty for none.
[[nodiscard]] const char* refusal_message(pcx_refusal refusal);

// What a program prints when the picture file `path` was refused: "Failed!\n" and the
// refusal's message, with the name after not_found's.
[[nodiscard]] std::string loading_failure(pcx_refusal refusal, const std::string& path);
