// IPS and BPS patches, on whole images in memory: telling a patch's kind, making a patch
// that turns one image into another, and applying one with every check its format allows.
// A step that can fail gives a patch_error, none (0) for success; patch_error_text words it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "patch_format/checksum.hpp"

enum class patch_kind { ips, bps };

// The kind that a patch's first bytes tell ("PATCH" or "BPS1"); nothing for neither.
[[nodiscard]] std::optional<patch_kind> kind_of_patch(std::span<const std::uint8_t> patch);

// The kind a file name asks for by its extension, ".ips" or ".bps" in any case.
[[nodiscard]] std::optional<patch_kind> kind_of_name(std::string_view name);

// "IPS", "BPS"
[[nodiscard]] const char* kind_name(patch_kind kind);

enum class patch_error {
    none = 0,
    out_of_memory,
    // Making a patch.
    ips_change_out_of_reach,  // a byte to change at or past 16 MiB
    ips_size_out_of_reach,    // a shorter image of 16 MiB or more, which IPS cannot truncate to
    not_reproduced,           // the patch made does not turn the original into the edited image
    // Reading one.
    not_a_patch,
    ips_cut_short,            // ends inside a record or before its end marker
    ips_empty_run,            // a run record of length 0
    ips_record_out_of_reach,  // a record that reaches past 16 MiB
    ips_bytes_after_end,      // bytes after the end marker other than a 3-byte size
    ips_truncation_past_end,  // a truncation size past the end of the patched image
    bps_cut_short,            // a number or an action runs into the checksums
    bps_metadata_cut_short,   // the metadata runs into the checksums
    bps_number_too_large,     // a number past 64 bits
    bps_patch_crc,            // the patch's own CRC-32 is not the one it ends with
    bps_source_size,          // the original is not of the size the patch was made for
    bps_source_crc,           // nor of its CRC-32
    bps_target_too_large,     // a target size past what is taken in
    bps_read_past_source,     // a SourceRead past the end of the original
    bps_copy_outside_source,  // a SourceCopy from outside the original
    bps_copy_outside_target,  // a TargetCopy from bytes not yet written
    bps_output_past_target,   // actions that write past the target size
    bps_output_short,         // actions that end before the target size
    bps_target_crc,           // the result is not of the target's CRC-32
};

// The message for an error, one sentence without a line end; the figures that go with it
// are in patch_facts.
[[nodiscard]] const char* patch_error_text(patch_error error);

// Where in a patch reading stopped: in its records (IPS) or actions (BPS), or in one of
// the numbers that come before a BPS patch's actions.
enum class patch_place { records, source_size, target_size, metadata };

// What a patch says of itself, as far as it was read, and where reading stopped.
struct patch_facts {
    patch_kind kind = patch_kind::ips;
    std::uint64_t records = 0;                  // IPS records, run records included, or BPS actions
    std::uint64_t run_records = 0;              // IPS
    std::optional<std::uint64_t> truncated_to;  // IPS: the size its extension truncates to
    std::uint64_t failed_at = 0;  // the patch offset of the record or action that failed
    patch_place failed_in = patch_place::records;  // BPS: or of the number before them
    // BPS: the sizes and CRC-32s it was made for, and those found.
    std::uint64_t source_size = 0;
    std::uint64_t target_size = 0;
    std::uint64_t metadata_size = 0;
    std::uint32_t source_crc = 0;
    std::uint32_t target_crc = 0;
    std::uint32_t patch_crc = 0;        // as the patch ends
    std::uint32_t patch_crc_found = 0;  // of its bytes
    std::uint32_t target_crc_found = 0;
    // BPS: the result's sums, which its check computes; no byte is read twice for them.
    image_sums output_sums;
};

// The largest image taken in or given, 256 MiB, far beyond any ROM image: a BPS patch
// that announces more is refused rather than allocated, and tilepatch takes no larger
// image, so that every patch it makes it can also apply. An IPS patch reaches 16 MiB at
// most, or this limit where it is lower.
inline constexpr std::uint64_t largest_image = std::uint64_t{256} * 1024 * 1024;

// Applies `patch` (of either kind, told by its first bytes) to `original`, whose CRC-32 the
// caller has computed, into `output`. Everything is checked before `output` is touched;
// on failure it is left empty.
[[nodiscard]] patch_error apply_patch(std::span<const std::uint8_t> patch,
                                      std::span<const std::uint8_t> original,
                                      std::uint32_t original_crc, std::vector<std::uint8_t>& output,
                                      patch_facts& facts,
                                      std::uint64_t largest_target = largest_image);

// Makes the patch of that kind that turns `original` into `edited`, given their CRC-32s,
// then applies it to `original` in memory and compares the result with `edited`; only a
// patch that gives `edited` byte for byte is kept in `patch`.
[[nodiscard]] patch_error make_patch(patch_kind kind, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> edited,
                                     std::uint32_t original_crc, std::uint32_t edited_crc,
                                     std::vector<std::uint8_t>& patch);
