/*
 * Reads the picture whole, writes those bytes under a free name, and only then builds a PCX file
 * from the values and puts it in the picture's place. Each failing step returns at once with the
 * name of the file at fault, so the picture is not touched before its copy is written.
 */
#include "mend.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "file_io/file_io.hpp"
#include "pcx_picture/pcx_picture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* picture_extension = ".PCX";
constexpr const char* original_mark = ".ORIG";

// A status that cannot be read also counts as taken: its type is then none, not not_found.
bool name_taken(const std::string& name) {
    std::error_code error;
    // A dangling link counts: whatever it points to is not to be written either.
    return fs::symlink_status(name, error).type() != fs::file_type::not_found;
}

[[nodiscard]] std::vector<std::uint8_t> whole_file(const std::string& path, int& failed) {
    unique_file file = open_for_reading(path);
    std::vector<std::uint8_t> bytes;
    // Set before the open is tested, so a file that does not open is reported as failed, not as
    // empty.
    failed = 1;
    if (file) {
        bytes.resize(filesize(file.get()));
        failed = read_block(file.get(), bytes);
    }
    return bytes;
}

}  // namespace

std::string free_original_name(const std::string& picture) {
    std::string stem = picture;
    // The match is exact in case: "5.pcx" keeps its ending and gives "5.pcx.ORIG.PCX".
    if (stem.ends_with(picture_extension)) {
        stem.resize(stem.size() - std::char_traits<char>::length(picture_extension));
    }
    std::string name = stem + original_mark + picture_extension;
    for (unsigned k = 2; name_taken(name); ++k) {
        name = stem + original_mark + std::to_string(k) + picture_extension;
    }
    return name;
}

mend_result mend_picture(const std::string& picture, std::span<const std::uint8_t> values) {
    mend_result result;
    const std::vector<std::uint8_t> original = whole_file(picture, result.failed);
    if (result.failed != 0) {
        result.not_written = picture;
        return result;
    }
    result.kept = free_original_name(picture);
    if (replace_file(result.kept, original) != 0) {
        result.failed = 1;
        result.not_written = result.kept;
        return result;
    }
    std::vector<std::uint8_t> pcx_file(pcx_file_size);
    const std::size_t length = build_pcxfile(values, pcx_file);
    if (replace_file(picture, std::span(pcx_file).first(length)) != 0) {
        // The picture is as it was, so the copy kept of it is not needed.
        std::error_code error;
        fs::remove(result.kept, error);
        result.failed = 1;
        result.not_written = picture;
        result.kept.clear();
    }
    return result;
}
