// What tilecheck makes of one picture, decided once: its verdict, whether --fix applies,
// what the report says of --fix; the wording (words.hpp) and main take it from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
inline constexpr std::size_t verdict_count = 4;

// How many pictures got each verdict, in the order of the enum.
using verdict_counts = std::array<std::uint32_t, verdict_count>;

struct picture_report {
    std::string name;  // "5.PCX"
    std::uint32_t page = 0;
    const picture_file* file = nullptr;
    const sheet_findings* found = nullptr;
    std::vector<other_name> other_names;
    bool fix_failed = false;  // --fix tried to mend it and could not write a file
    // --colors chose other colours, but it shows today's and is checked by them.
    bool made_without_colours = false;
};

// What the report answers to "can --fix mend it?", when it asks.
enum class mend_answer {
    can_mend,           // every tile-sheet pixel shows one of the four tile colours
    collapsed,          // values that show one colour cannot be told apart
    too_close,          // two of the colours it is checked by are too close to tell apart
    recoloured,         // values 0 to 3 show other colours than the tile colours
    unmapped_as_above,  // the pixels of no tile colour are the values 4 to 255 listed above
    unmapped,           // pixels of no tile colour, listed with the answer
    too_large,          // too large to be read by its colours
    unreadable,         // its colours could not be read (picture_file::colour_reading)
    unread,             // a PNG picture whose pixels could not be read
};

struct picture_outcome {
    verdict judgement = verdict::unchanged;
    // --fix has something to mend and can mend it.
    bool fix_applies = false;
    // The report asks whether --fix can mend it, and answers with `mending`: not after
    // --fix failed to write, whose own line says why.
    bool tells_mending = false;
    mend_answer mending = mend_answer::can_mend;
    // For each of sheet_findings::renumbered, the value tileput packs it as.
    std::vector<std::uint8_t> renumbered_packs_as{};
};

[[nodiscard]] picture_outcome outcome_of(const picture_report& report);
