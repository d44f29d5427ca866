#include "mend.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"

namespace {

constexpr const char* picture_extension = ".PCX";
constexpr const char* original_mark = ".ORIG";

constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

[[nodiscard]] std::vector<std::uint8_t> whole_file(const std::string& path, int& failed) {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    failed = read_file(path, no_limit, 0, bytes, size);
    return bytes;
}

bool holds(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> there;
    std::uint64_t size = 0;
    return read_file(name, bytes.size(), 0, there, size) == 0 && size == bytes.size() &&
           std::ranges::equal(there, bytes);
}

std::string stem_of(const std::string& picture) {
    std::string stem = picture;
    if (stem.ends_with(picture_extension)) {
        stem.resize(stem.size() - std::char_traits<char>::length(picture_extension));
    }
    return stem;
}

// The k-th name for the original: "5.ORIG.PCX" for 1, "5.ORIG2.PCX" for 2, ...
std::string original_name(const std::string& stem, unsigned k) {
    return stem + original_mark + (k == 1 ? std::string() : std::to_string(k)) + picture_extension;
}

mend_result failure(const std::string& not_written) {
    return {.failed = 1, .kept = {}, .not_written = not_written, .reason = file_error_text()};
}

}  // namespace

std::string free_original_name(const std::string& picture) {
    const std::string stem = stem_of(picture);
    unsigned k = 1;
    // A dangling link counts as taken: whatever it points to is not to be written either.
    while (name_taken(original_name(stem, k))) {
        ++k;
    }
    return original_name(stem, k);
}

original_place original_place_of(const std::string& picture,
                                 std::span<const std::uint8_t> original) {
    const std::string stem = stem_of(picture);
    for (unsigned k = 1;; ++k) {
        std::string name = original_name(stem, k);
        // A dangling link counts as taken: whatever it points to is not to be written either.
        if (!name_taken(name)) {
            return {.name = std::move(name), .holds_it = false};
        }
        if (kind_of(name) == path_kind::regular && holds(name, original)) {
            return {.name = std::move(name), .holds_it = true};
        }
    }
}

mend_result mend_picture(const std::string& picture, std::span<const std::uint8_t> values) {
    int failed = 0;
    const std::vector<std::uint8_t> original = whole_file(picture, failed);
    if (failed != 0) {
        return failure(picture);
    }
    const original_place place = original_place_of(picture, original);
    if (!place.holds_it && replace_file(place.name, original, picture) != 0) {
        return failure(place.name);
    }
    std::vector<std::uint8_t> pcx_file(pcx_file_size);
    const std::size_t length = build_pcxfile(values, pcx_file);
    if (replace_file(picture, std::span(pcx_file).first(length)) != 0) {
        mend_result result = failure(picture);
        // The picture is as it was, so the copy made of it here is not needed.
        if (!place.holds_it) {
            static_cast<void>(remove_file(place.name));
        }
        return result;
    }
    return {.failed = 0, .kept = place.name, .not_written = {}, .reason = {}};
}
