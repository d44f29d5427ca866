// The report on one picture: a verdict line, and under it what was found, each with the
// page, the tile number (hexadecimal) and the place in the picture where one helps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tilecheck/other_names.hpp"
#include "tilecheck/picture_read.hpp"
#include "tilecheck/sheet_check.hpp"

enum class verdict {
    unchanged,  // packs as drawn, every tile as the page has it
    edited,     // packs as drawn, some tiles changed
    look,       // packs otherwise than drawn, or something else to look at
    refused,    // tileput refuses it
};

struct picture_report {
    std::string name;  // "5.PCX"
    std::uint32_t page = 0;
    const picture_file* file = nullptr;
    const sheet_findings* found = nullptr;
    std::vector<other_name> other_names;
    bool fix_failed = false;  // --fix tried to mend it and could not write a file
};

[[nodiscard]] verdict verdict_of(const picture_report& report);

// Whether --fix has something to mend in the picture and can mend it.
[[nodiscard]] bool fix_applies(const picture_report& report);

// Prints the verdict line and the details.
void print_report(const picture_report& report);
