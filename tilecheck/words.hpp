// The words of tilecheck's report, line by line, each with its line end: a picture's
// verdict line and under it what was found, each with the page, the tile number
// (hexadecimal) and the place in the picture where one helps; the lines of --fix; the
// summary. Nothing here decides: outcome.hpp has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tilecheck/mend.hpp"
#include "tilecheck/outcome.hpp"

// The verdict line and the details.
[[nodiscard]] std::vector<std::string> report_lines(const picture_report& report,
                                                    const picture_outcome& outcome);

// What --fix mended in the picture of `report`, as it was before, and where the picture as
// saved is kept.
[[nodiscard]] std::string mended_line(const picture_report& report, const mend_outcome& written);

// Why --fix could not mend the picture `name`, or could not flush its folder after the
// mended picture took its place (mend_outcome::mended).
[[nodiscard]] std::string fix_failed_line(const std::string& name, const mend_outcome& written);

// How many of `count` pictures got each verdict, and with --fix how many it mended.
[[nodiscard]] std::string summary_line(std::uint32_t count, const verdict_counts& verdicts,
                                       std::optional<std::uint32_t> mended);
