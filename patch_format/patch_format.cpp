#include "patch_format.hpp"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <string>

#include "patch_format/bps.hpp"
#include "patch_format/ips.hpp"

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool ends_with_extension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - extension.size());
    return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// The copy finder keeps positions in 32 bits.
constexpr std::uint64_t largest_indexed = 0xFFFFFFFEU;

patch_error make_bps(std::span<const std::uint8_t> original, std::span<const std::uint8_t> edited,
                     std::uint32_t original_crc, std::uint32_t edited_crc,
                     std::vector<std::uint8_t>& patch) {
    // The linear encoding is written only where it is the smaller: its size is known first.
    const std::vector<bps::stretch> reads = bps::linear_reads(original, edited);
    if (original.size() <= largest_indexed && edited.size() <= largest_indexed) {
        patch = bps::make_with_copies(original, edited, reads, original_crc, edited_crc);
        if (patch.size() <= bps::linear_size(original, edited, reads)) {
            return patch_error::none;
        }
    }
    patch = bps::make_linear(original, edited, reads, original_crc, edited_crc);
    return patch_error::none;
}

}  // namespace

std::optional<patch_kind> kind_of_patch(std::span<const std::uint8_t> patch) {
    if (starts_with(patch, ips::header)) {
        return patch_kind::ips;
    }
    if (starts_with(patch, bps::header)) {
        return patch_kind::bps;
    }
    return std::nullopt;
}

std::optional<patch_kind> kind_of_name(std::string_view name) {
    if (ends_with_extension(name, ".ips")) {
        return patch_kind::ips;
    }
    if (ends_with_extension(name, ".bps")) {
        return patch_kind::bps;
    }
    return std::nullopt;
}

const char* kind_name(patch_kind kind) {
    return kind == patch_kind::ips ? "IPS" : "BPS";
}

const char* patch_error_text(patch_error error) {
    switch (error) {
        case patch_error::none:
            return "No error";
        case patch_error::out_of_memory:
            return "There is not enough memory for the patch";
        case patch_error::ips_change_out_of_reach:
            return "IPS cannot say this edit: it changes bytes at or past 16 MiB, beyond the "
                   "reach of its 24-bit offsets; make a .bps patch instead";
        case patch_error::ips_size_out_of_reach:
            return "IPS cannot say this edit: the edited image is shorter, and 16 MiB or more, "
                   "a size its 3 bytes cannot hold; make a .bps patch instead";
        case patch_error::not_reproduced:
            return "The patch made does not turn the original into the edited image";
        case patch_error::not_a_patch:
            return "This is not a patch: it starts with neither PATCH (IPS) nor BPS1 (BPS)";
        case patch_error::ips_cut_short:
            return "The patch is cut short: it ends inside a record or before its end marker";
        case patch_error::ips_empty_run:
            return "The patch is damaged: a run record of length 0";
        case patch_error::ips_record_out_of_reach:
            return "The patch is damaged: a record reaches past 16 MiB";
        case patch_error::ips_bytes_after_end:
            return "The patch is damaged: its end marker is followed by bytes other than a "
                   "3-byte size";
        case patch_error::ips_truncation_past_end:
            return "The patch is damaged: it truncates the image to a size past its end";
        case patch_error::bps_cut_short:
            return "The patch is cut short: a number or an action runs into its checksums";
        case patch_error::bps_metadata_cut_short:
            return "The patch is cut short: its metadata runs into its checksums";
        case patch_error::bps_number_too_large:
            return "The patch is damaged: a number past 64 bits";
        case patch_error::bps_patch_crc:
            return "The patch is damaged: its CRC-32 is not the one it ends with";
        case patch_error::bps_source_size:
            return "The patch was made for an original of another size";
        case patch_error::bps_source_crc:
            return "The patch was made for another original: its CRC-32 differs";
        case patch_error::bps_target_too_large:
            static_assert(largest_image == std::uint64_t{256} << 20U);
            return "The patch announces an image larger than 256 MiB";
        case patch_error::bps_read_past_source:
            return "The patch is damaged: a SourceRead past the end of the original";
        case patch_error::bps_copy_outside_source:
            return "The patch is damaged: a SourceCopy from outside the original";
        case patch_error::bps_copy_outside_target:
            return "The patch is damaged: a TargetCopy from bytes not yet written";
        case patch_error::bps_output_past_target:
            return "The patch is damaged: its actions write past the size it announces";
        case patch_error::bps_output_short:
            return "The patch is damaged: its actions end before the size it announces";
        case patch_error::bps_target_crc:
            return "The patched image is not the one the patch was made to give: its CRC-32 "
                   "differs";
    }
    return "Unknown error";
}

patch_error apply_patch(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> original,
                        std::uint32_t original_crc, std::vector<std::uint8_t>& output,
                        patch_facts& facts, std::uint64_t largest_target) {
    const std::optional<patch_kind> kind = kind_of_patch(patch);
    if (!kind) {
        facts = {};
        output.clear();
        return patch_error::not_a_patch;
    }
    if (*kind == patch_kind::ips) {
        return ips::apply(patch, original, output, facts, largest_target);
    }
    return bps::apply(patch, original, original_crc, output, facts, largest_target);
}

patch_error make_patch(patch_kind kind, std::span<const std::uint8_t> original,
                       std::span<const std::uint8_t> edited, std::uint32_t original_crc,
                       std::uint32_t edited_crc, std::vector<std::uint8_t>& patch) {
    try {
        const patch_error made = kind == patch_kind::ips
                                     ? ips::make(original, edited, patch)
                                     : make_bps(original, edited, original_crc, edited_crc, patch);
        if (made != patch_error::none) {
            patch.clear();
            return made;
        }
        // Applied as any patch is, its bytes compared with the edited image where they lie.
        const patch_error applied = kind == patch_kind::ips
                                        ? ips::check_gives(patch, original, edited)
                                        : bps::check_gives(patch, original, original_crc, edited);
        if (applied == patch_error::out_of_memory) {
            patch.clear();
            return applied;
        }
        if (applied != patch_error::none) {
            patch.clear();
            return patch_error::not_reproduced;
        }
    } catch (const std::bad_alloc&) {
        patch.clear();
        return patch_error::out_of_memory;
    } catch (const std::length_error&) {
        patch.clear();
        return patch_error::out_of_memory;
    }
    return patch_error::none;
}
