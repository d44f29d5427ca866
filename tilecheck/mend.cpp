#include "mend.hpp"

#include <algorithm>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"
#include "png_picture/png_picture.hpp"
#include "rom_image/rom_image.hpp"

namespace {

constexpr const char* original_mark = ".ORIG";

bool holds(const std::string& name, std::span<const std::uint8_t> bytes) {
    file_bytes there;
    return read_file(name, bytes.size(), 0, there) == 0 && there.whole() &&
           std::ranges::equal(there.head, bytes);
}

// "5.PCX" as "5" and ".PCX"; "5.PNG" as "5" and ".PNG".
struct name_parts {
    std::string stem;
    std::string extension;
};

name_parts parts_of(const std::string& picture) {
    for (const char* extension : {picture_extension, png_picture_extension}) {
        if (picture.ends_with(extension)) {
            return {.stem = picture.substr(
                        0, picture.size() - std::char_traits<char>::length(extension)),
                    .extension = extension};
        }
    }
    return {.stem = picture, .extension = picture_extension};
}

// The k-th name for the original: "5.ORIG.PCX" for 1, "5.ORIG2.PCX" for 2, ...
std::string original_name(const name_parts& parts, unsigned k) {
    return parts.stem + original_mark + (k == 1 ? std::string() : std::to_string(k)) +
           parts.extension;
}

// Notes which file could not be written and why; gives the failure.
int failure(const std::string& not_written, mend_outcome& outcome) {
    outcome.not_written = not_written;
    outcome.reason = file_error_text();
    return 1;
}

}  // namespace

std::string free_original_name(const std::string& picture) {
    const name_parts parts = parts_of(picture);
    unsigned k = 1;
    // A dangling link counts as taken: whatever it points to is not to be written either.
    while (name_taken(original_name(parts, k))) {
        ++k;
    }
    return original_name(parts, k);
}

original_place original_place_of(const std::string& picture,
                                 std::span<const std::uint8_t> original) {
    const name_parts parts = parts_of(picture);
    for (unsigned k = 1;; ++k) {
        std::string name = original_name(parts, k);
        // A dangling link counts as taken: whatever it points to is not to be written either.
        if (!name_taken(name)) {
            return {.name = std::move(name), .holds_it = false};
        }
        if (kind_of(name) == path_kind::regular && holds(name, original)) {
            return {.name = std::move(name), .holds_it = true};
        }
    }
}

std::vector<std::uint8_t> mended_file(std::span<const std::uint8_t> values,
                                      const value_colours& colours, bool png) {
    // Either file fits in the buffer of a PCX file.
    std::vector<std::uint8_t> file(pcx_file_size);
    if (!png) {
        file.resize(build_pcxfile(values, file, colours));
        return file;
    }
    const std::optional<std::size_t> length = build_pngfile(values, file, colours);
    file.resize(length.value_or(0));
    return file;
}

int mend_picture(const std::string& picture, std::span<const std::uint8_t> original,
                 std::span<const std::uint8_t> mended, mend_outcome& outcome) {
    const original_place place = original_place_of(picture, original);
    if (!place.holds_it &&
        replace_file(place.name, original, picture) != replace_result::replaced) {
        return failure(place.name, outcome);
    }
    const replace_result replaced = replace_file(picture, mended);
    if (replaced == replace_result::failed) {
        const int failed = failure(picture, outcome);
        // The picture is as it was, so the copy made of it here is not needed.
        if (!place.holds_it) {
            static_cast<void>(remove_file(place.name));
        }
        return failed;
    }
    outcome.kept = place.name;
    outcome.mended = true;
    return replaced == replace_result::replaced ? 0 : failure(picture, outcome);
}
