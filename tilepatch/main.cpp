// TILEPATCH: tells what a hack changed between two ROM images, page by page and tile by
// tile, and writes the IPS or BPS patch that ships it; or applies such a patch.

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_io/file_io.hpp"
#include "patch_format/checksum.hpp"
#include "patch_format/patch_format.hpp"
#include "rom_image/rom_image.hpp"
#include "run_steps/run_steps.hpp"
#include "tilepatch/image_report.hpp"

namespace {

// Its own statuses beside the start's (run_steps): usage is the start's 1, an image past
// the limit the start's 13.
constexpr int status_damaged_patch = 7;
constexpr int status_wrong_original = 8;
constexpr int status_wrong_result = 9;
constexpr int status_images_differ = 11;
constexpr int status_cannot_make = 12;

constexpr std::string_view apply_option = "--apply";

// The process-wide state of a run; clean_up releases it.
unique_file in;
std::vector<std::uint8_t> original_buffer;
std::vector<std::uint8_t> second_buffer;  // the edited image, or the patch
std::vector<std::uint8_t> output_buffer;  // the patch made, or the image it gives

void clean_up() {
    original_buffer = {};
    second_buffer = {};
    output_buffer = {};
    in.reset();
}

void print_usage() {
    std::printf("Usage: TILEPATCH <original> <edited> [<patch>]\n");
    std::printf("       TILEPATCH --apply <patch> <original> <output>\n\n");
    std::printf("Tells what changed from <original> to <edited>, page by page and tile by\n");
    std::printf("tile; with <patch>, also writes the patch that makes <edited> from\n");
    std::printf("<original>: IPS or BPS by its extension, .ips or .bps.\n");
    std::printf("--apply = applies an IPS or BPS patch to <original> and writes <output>.\n");
}

// Unused: tilepatch reads no pictures, and its start allocates none.
std::vector<std::uint8_t> no_picture;

// What a file read is: an image, checked as a ROM image or not, or the patch.
enum class file_role { checked_image, image, patch };

// Reads a file whole with the programs' start, its role and name on a line before it, and
// validates it as a ROM image when asked; a step that fails ends its line. An image past
// the limit is refused before anything is allocated.
[[nodiscard]] int read_file(const char* role, const std::string& name,
                            std::vector<std::uint8_t>& buffer, header_values& header,
                            file_role kind) {
    std::printf("%s: %s\n", role, name.c_str());
    const start_state start{in, buffer, no_picture, header};
    const start_end end = start_run(
        name, start,
        {.picture_buffer = false,
         .validates = kind == file_role::checked_image,
         .largest_size = kind == file_role::patch ? std::nullopt : std::optional(largest_image)});
    if (end == start_end::too_large) {
        std::printf("Sorry, %s is %" PRIu64 " bytes: tilepatch takes images of up to %" PRIu64
                    " MiB (%" PRIu64 " bytes)\n",
                    name.c_str(), filesize(in.get()), largest_image >> 20U, largest_image);
        in.reset();
        return start_status(end);
    }
    if (end != start_end::started) {
        // A failed allocation has ended its line already.
        std::printf("%s", end == start_end::no_memory ? "" : "\n");
        return start_status(end);
    }
    in.reset();
    return status_success;
}

// The header checks of tilegrab, after `what` ("Validating...").
[[nodiscard]] int validate(const char* what, std::span<const std::uint8_t> image,
                           header_values& header) {
    std::printf("%s", what);
    if (check_header_step(image, header) != 0) {
        std::printf("\n");
        return status_bad_header;
    }
    std::printf("Ok\n");
    return status_success;
}

// Reads an image and checks its header, as tilegrab does.
[[nodiscard]] int read_image(const char* role, named_image& image,
                             std::vector<std::uint8_t>& buffer) {
    if (const int status =
            read_file(role, image.name, buffer, image.header, file_role::checked_image);
        status != status_success) {
        return status;
    }
    image.bytes = buffer;
    return status_success;
}

// "Sorry, X is Y: the patch may be neither input", when it is.
[[nodiscard]] bool is_an_input(const std::string& written, const char* what,
                               const std::vector<std::string>& inputs) {
    const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const std::string& name) {
        return same_file(written, name);
    });
    if (input == inputs.end()) {
        return false;
    }
    std::printf("Sorry, %s is %s: the %s may be neither input\n", written.c_str(), input->c_str(),
                what);
    return true;
}

[[nodiscard]] int write_durably(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::printf("Writing %s...", name.c_str());
    if (replace_file(name, bytes) != replace_result::replaced) {
        std::printf("Failed!\nCouldn't write file: %s: %s\n", name.c_str(),
                    file_error_text().c_str());
        return status_file_error;
    }
    std::printf("Ok\n");
    return status_success;
}

[[nodiscard]] int make_and_write(patch_kind kind, const named_image& original,
                                 const named_image& edited, const std::string& patch_name) {
    std::printf("Making the %s patch...", kind_name(kind));
    const patch_error error = make_patch(kind, original.bytes, edited.bytes, original.sums.whole,
                                         edited.sums.whole, output_buffer);
    if (error != patch_error::none) {
        std::printf("Failed!\n%s\n", patch_error_text(error));
        return error == patch_error::out_of_memory ? status_no_memory : status_cannot_make;
    }
    std::printf("Ok, applied to %s in memory it gives %s byte for byte\n", original.name.c_str(),
                edited.name.c_str());
    if (const int status = write_durably(patch_name, output_buffer); status != status_success) {
        return status;
    }
    // A BPS patch ends with the CRC-32 of the rest, so the CRC-32 of a whole one is always
    // the same number: its own is what tells one from another.
    const std::span<const std::uint8_t> patch = output_buffer;
    if (kind == patch_kind::bps) {
        std::printf("%s: %zu bytes, CRC-32 %08" PRIX32
                    " (of all but its last 4 bytes, which hold it)\n",
                    patch_name.c_str(), patch.size(), crc32_of(patch.first(patch.size() - 4)));
    } else {
        std::printf("%s: %zu bytes, CRC-32 %08" PRIX32 "\n", patch_name.c_str(), patch.size(),
                    crc32_of(patch));
    }
    return status_success;
}

// tilepatch <original> <edited> [<patch>]
[[nodiscard]] int compare(const std::string& original_name, const std::string& edited_name,
                          const std::optional<std::string>& patch_name) {
    std::optional<patch_kind> kind;
    if (patch_name) {
        kind = kind_of_name(*patch_name);
        if (!kind) {
            print_usage();
            return status_usage_or_open;
        }
        if (is_an_input(*patch_name, "patch", {original_name, edited_name})) {
            return status_usage_or_open;
        }
    }
    named_image original;
    original.name = original_name;
    named_image edited;
    edited.name = edited_name;
    if (const int status = read_image("Original", original, original_buffer);
        status != status_success) {
        return status;
    }
    if (const int status = read_image("Edited", edited, second_buffer); status != status_success) {
        return status;
    }
    original.sums = sums_of(original_buffer);
    edited.sums = sums_of(second_buffer);
    const bool differ = print_comparison(original, edited);
    if (kind) {
        return make_and_write(*kind, original, edited, *patch_name);
    }
    return differ ? status_images_differ : status_success;
}

int status_of(patch_error error) {
    switch (error) {
        case patch_error::none:
            return status_success;
        case patch_error::out_of_memory:
            return status_no_memory;
        case patch_error::bps_source_size:
        case patch_error::bps_source_crc:
            return status_wrong_original;
        case patch_error::bps_target_crc:
            return status_wrong_result;
        case patch_error::bps_target_too_large:
            return status_too_large;
        default:
            return status_damaged_patch;
    }
}

// The 16 bytes of an iNES header, when they are all the sizes differ by.
void print_header_hint(const patch_facts& facts, const named_image& original) {
    if (original.sums.size == facts.source_size + header_size) {
        std::printf(
            "The patch was made for the image without its 16-byte iNES header, and %s "
            "has one",
            original.name.c_str());
        if (original.sums.data == facts.source_crc) {
            std::printf(": the data behind it is that image");
        }
        std::printf("\n");
    } else if (original.sums.size + header_size == facts.source_size) {
        std::printf(
            "The patch was made for the image with its 16-byte iNES header, and %s has "
            "none\n",
            original.name.c_str());
    }
}

// "record 3", "action 1", "its metadata": where reading stopped.
std::string failed_place(const patch_facts& facts) {
    switch (facts.failed_in) {
        case patch_place::source_size:
            return "its source size";
        case patch_place::target_size:
            return "its target size";
        case patch_place::metadata:
            return "its metadata";
        case patch_place::records:
            break;
    }
    return (facts.kind == patch_kind::ips ? "record " : "action ") +
           std::to_string(facts.records + 1);
}

void print_failure(patch_error error, const patch_facts& facts, const std::string& patch_name,
                   const named_image& original) {
    std::printf("Failed!\n%s\n", patch_error_text(error));
    switch (error) {
        case patch_error::not_a_patch:
        case patch_error::out_of_memory:
            return;
        case patch_error::bps_patch_crc:
            std::printf("%s ends with CRC-32 %08" PRIX32 ", and its bytes give %08" PRIX32 "\n",
                        patch_name.c_str(), facts.patch_crc, facts.patch_crc_found);
            return;
        case patch_error::bps_source_size:
        case patch_error::bps_source_crc:
            std::printf("It was made for %" PRIu64 " bytes of CRC-32 %08" PRIX32 "; %s has %" PRIu64
                        " bytes of CRC-32 %08" PRIX32 "\n",
                        facts.source_size, facts.source_crc, original.name.c_str(),
                        original.sums.size, original.sums.whole);
            print_header_hint(facts, original);
            return;
        case patch_error::bps_target_crc:
            std::printf("It was made to give %" PRIu64 " bytes of CRC-32 %08" PRIX32
                        "; they have CRC-32 %08" PRIX32 "\n",
                        facts.target_size, facts.target_crc, facts.target_crc_found);
            return;
        case patch_error::bps_target_too_large:
            std::printf("It announces %" PRIu64 " bytes\n", facts.target_size);
            return;
        default:
            std::printf("At byte %" PRIu64 " of %s, in %s\n", facts.failed_at, patch_name.c_str(),
                        failed_place(facts).c_str());
            return;
    }
}

void print_applied(const patch_facts& facts, const named_image& original) {
    if (facts.kind == patch_kind::ips) {
        std::printf("Ok, %" PRIu64 " byte record(s) and %" PRIu64 " run record(s)",
                    facts.records - facts.run_records, facts.run_records);
        if (facts.truncated_to) {
            std::printf(", truncated to %" PRIu64 " bytes", *facts.truncated_to);
        }
        std::printf("\n");
        std::printf(
            "IPS carries no checksum: it cannot tell whether %s is the image it was "
            "made for\n",
            original.name.c_str());
        return;
    }
    std::printf("Ok, %" PRIu64 " action(s)\n", facts.records);
    std::printf("%s is the image it was made for: %" PRIu64 " bytes, CRC-32 %08" PRIX32 "\n",
                original.name.c_str(), facts.source_size, facts.source_crc);
    std::printf("It gives the image it was made to give: %" PRIu64 " bytes, CRC-32 %08" PRIX32 "\n",
                facts.target_size, facts.target_crc);
}

// tilepatch --apply <patch> <original> <output>
[[nodiscard]] int apply(const std::string& patch_name, const std::string& original_name,
                        const std::string& output_name) {
    if (is_an_input(output_name, "output", {patch_name, original_name})) {
        return status_usage_or_open;
    }
    header_values no_header;
    if (const int status =
            read_file("Patch", patch_name, second_buffer, no_header, file_role::patch);
        status != status_success) {
        return status;
    }
    if (const int status =
            read_file("Original", original_name, original_buffer, no_header, file_role::image);
        status != status_success) {
        return status;
    }
    named_image original;
    original.name = original_name;
    original.bytes = original_buffer;
    original.sums = sums_of(original_buffer);
    const std::optional<patch_kind> kind = kind_of_patch(second_buffer);
    std::printf("Applying %s%s...", patch_name.c_str(),
                kind ? (std::string(" (") + kind_name(*kind) + ")").c_str() : "");
    patch_facts facts;
    const patch_error error =
        apply_patch(second_buffer, original_buffer, original.sums.whole, output_buffer, facts);
    if (error != patch_error::none) {
        print_failure(error, facts, patch_name, original);
        return status_of(error);
    }
    print_applied(facts, original);
    named_image output;
    output.name = output_name;
    output.bytes = output_buffer;
    if (const int status = validate(("Validating " + original_name + "...").c_str(),
                                    original_buffer, original.header);
        status != status_success) {
        return status;
    }
    if (const int status = validate("Validating the result...", output_buffer, output.header);
        status != status_success) {
        return status;
    }
    output.sums = facts.kind == patch_kind::bps ? facts.output_sums : sums_of(output_buffer);
    if (const int status = write_durably(output_name, output_buffer); status != status_success) {
        return status;
    }
    static_cast<void>(print_comparison(original, output));
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    std::printf(
        "TILEPATCH v1.0 - what a hack changed, tile by tile, and the patch that ships it\n");
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 4 && arguments[0] == apply_option) {
        return apply(arguments[1], arguments[2], arguments[3]);
    }
    const bool any_option = std::any_of(arguments.begin(), arguments.end(),
                                        [](const std::string& a) { return a.starts_with("--"); });
    if (any_option || arguments.size() < 2 || arguments.size() > 3) {
        print_usage();
        return status_usage_or_open;
    }
    return compare(arguments[0], arguments[1],
                   arguments.size() == 3 ? std::optional<std::string>(arguments[2]) : std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    // The report is the program's whole result: one that did not reach its reader is a
    // failed run, whatever it found, and says so.
    return run_guarded(run, clean_up, argc, argv, status_no_memory, lost_report::on_standard_error);
}
