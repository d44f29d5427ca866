// TILEPATCH: tells what a hack changed between two ROM images, page by page and tile by
// tile, and writes the IPS or BPS patch that ships it; or applies such a patch.

#include <algorithm>
#include <cstdint>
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
#include "tilepatch/words.hpp"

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
    print_text(file_line(role, name));
    const start_state start{in, buffer, no_picture, header};
    const start_end end = start_run(
        name, start,
        {.picture_buffer = false,
         .validates = kind == file_role::checked_image,
         .largest_size = kind == file_role::patch ? std::nullopt : std::optional(largest_image)});
    if (end == start_end::too_large) {
        print_text(too_large_line(name, filesize(in.get())));
        in.reset();
        return start_status(end);
    }
    if (end != start_end::started) {
        // A failed allocation has ended its line already.
        if (end != start_end::no_memory) {
            print_text(line_end);
        }
        return start_status(end);
    }
    in.reset();
    return status_success;
}

// The header checks of tilegrab, after `what` ("Validating...").
[[nodiscard]] int validate(const std::string& what, std::span<const std::uint8_t> image,
                           header_values& header) {
    print_text(what);
    if (check_header_step(image, header) != 0) {
        print_text(line_end);
        return status_bad_header;
    }
    print_text(ok_line);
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
    print_text(same_as_input_line(written, *input, what));
    return true;
}

[[nodiscard]] int write_durably(const std::string& name, std::span<const std::uint8_t> bytes) {
    print_text(writing_text(name));
    if (replace_file(name, bytes) != replace_result::replaced) {
        print_text(write_failed_text(name, file_error_text()));
        return status_file_error;
    }
    print_text(ok_line);
    return status_success;
}

[[nodiscard]] int make_and_write(patch_kind kind, const named_image& original,
                                 const named_image& edited, const std::string& patch_name) {
    print_text(making_text(kind));
    const patch_error error = make_patch(kind, original.bytes, edited.bytes, original.sums.whole,
                                         edited.sums.whole, output_buffer);
    if (error != patch_error::none) {
        print_text(cannot_make_text(error));
        return error == patch_error::out_of_memory ? status_no_memory : status_cannot_make;
    }
    print_text(made_line(original, edited));
    if (const int status = write_durably(patch_name, output_buffer); status != status_success) {
        return status;
    }
    print_text(patch_sums_line(kind, patch_name, output_buffer));
    return status_success;
}

// tilepatch <original> <edited> [<patch>]
[[nodiscard]] int compare(const std::string& original_name, const std::string& edited_name,
                          const std::optional<std::string>& patch_name) {
    std::optional<patch_kind> kind;
    if (patch_name) {
        kind = kind_of_name(*patch_name);
        if (!kind) {
            print_lines(usage_lines());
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
    const image_comparison compared = compare_images(original, edited);
    print_lines(comparison_lines(original, edited, compared));
    if (kind) {
        return make_and_write(*kind, original, edited, *patch_name);
    }
    return compared.differ ? status_images_differ : status_success;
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
    print_text(applying_text(patch_name, kind));
    patch_facts facts;
    const patch_error error =
        apply_patch(second_buffer, original_buffer, original.sums.whole, output_buffer, facts);
    if (error != patch_error::none) {
        print_lines(failure_lines(error, facts, patch_name, original));
        return status_of(error);
    }
    print_lines(applied_lines(facts, original));
    named_image output;
    output.name = output_name;
    output.bytes = output_buffer;
    if (const int status =
            validate(validating_text(original_name), original_buffer, original.header);
        status != status_success) {
        return status;
    }
    if (const int status = validate(validating_result_text, output_buffer, output.header);
        status != status_success) {
        return status;
    }
    output.sums = facts.kind == patch_kind::bps ? facts.output_sums : sums_of(output_buffer);
    if (const int status = write_durably(output_name, output_buffer); status != status_success) {
        return status;
    }
    print_lines(comparison_lines(original, output, compare_images(original, output)));
    return status_success;
}

[[nodiscard]] int run(int argc, char** argv) {
    print_text(title_line);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 4 && arguments[0] == apply_option) {
        return apply(arguments[1], arguments[2], arguments[3]);
    }
    const bool any_option = std::any_of(arguments.begin(), arguments.end(),
                                        [](const std::string& a) { return a.starts_with("--"); });
    if (any_option || arguments.size() < 2 || arguments.size() > 3) {
        print_lines(usage_lines());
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
