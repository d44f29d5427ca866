// The words of tilepatch's report, each line with its line end, or the start of a line
// that the step's outcome completes ("Writing X..." then "Ok\n"): the usage text, the
// files read and written, the patch made or applied and why one failed, and the
// comparison of two images. Nothing here decides: main.cpp and image_report.hpp have.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patch_format/patch_format.hpp"
#include "tilepatch/image_report.hpp"

inline constexpr const char* title_line =
    "TILEPATCH v1.0 - what a hack changed, tile by tile, and the patch that ships it\n";
inline constexpr const char* ok_line = "Ok\n";
// Ends a line that a failed step left open.
inline constexpr const char* line_end = "\n";

[[nodiscard]] std::vector<std::string> usage_lines();

// "Original: GAME.NES", a line before the file's start.
[[nodiscard]] std::string file_line(const char* role, const std::string& name);

// Why an image past tilepatch's limit is not read.
[[nodiscard]] std::string too_large_line(const std::string& name, std::uint64_t size);

// "Sorry, X is Y: the patch may be neither input"
[[nodiscard]] std::string same_as_input_line(const std::string& written, const std::string& input,
                                             const char* what);

// "Validating GAME.NES...", and the same for the image a patch gave: completed by the
// header checks.
[[nodiscard]] std::string validating_text(const std::string& name);
inline constexpr const char* validating_result_text = "Validating the result...";

[[nodiscard]] std::string writing_text(const std::string& name);
// Completes the writing line when the file could not be written, with the system's reason.
[[nodiscard]] std::string write_failed_text(const std::string& name, const std::string& reason);

[[nodiscard]] std::string making_text(patch_kind kind);
// Completes the making line when the patch could not be made.
[[nodiscard]] std::string cannot_make_text(patch_error error);
[[nodiscard]] std::string made_line(const named_image& original, const named_image& edited);
// The patch written: its size and CRC-32, a BPS patch's of all but the 4 bytes that hold it.
[[nodiscard]] std::string patch_sums_line(patch_kind kind, const std::string& name,
                                          std::span<const std::uint8_t> patch);

// "Applying X (BPS)...", or without the kind when the patch's first bytes tell none.
[[nodiscard]] std::string applying_text(const std::string& patch_name,
                                        std::optional<patch_kind> kind);
// Completes the applying line when the patch could not be applied, and tells why.
[[nodiscard]] std::vector<std::string> failure_lines(patch_error error, const patch_facts& facts,
                                                     const std::string& patch_name,
                                                     const named_image& original);
// Completes the applying line when the patch was applied, and tells what it did.
[[nodiscard]] std::vector<std::string> applied_lines(const patch_facts& facts,
                                                     const named_image& original);

// The comparison: each image's sums, the header, the maps, page by page, the part-page and
// the summary.
[[nodiscard]] std::vector<std::string> comparison_lines(const named_image& original,
                                                        const named_image& edited,
                                                        const image_comparison& compared);
