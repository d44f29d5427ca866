/*
 * Gathers the names in the current directory that begin with a digit and contain ".pcx" in either
 * case, then searches that list for one picture at a time. A name is first compared as text, and
 * only one that matches is looked up on disk for its type, identity and age.
 */
#include "other_names.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "file_io/file_io.hpp"

namespace {

namespace fs = std::filesystem;

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        // tolower is undefined for a negative char, hence the step through unsigned char.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
}

// The name as text when it is plain ASCII, which every name of interest is; empty else,
// so that no conversion of another name can fail.
std::string ascii_name(const fs::path& name) {
    const auto& native = name.native();
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    if (!std::ranges::all_of(native, [](auto c) { return c > 0 && c < 0x80; })) {
        return {};
    }
    return std::string(native.begin(), native.end());
}

bool differs_by_case_or_extension(const std::string& name, const std::string& picture) {
    const std::string lower = lower_case(name);
    const std::string own = lower_case(picture);
    if (lower == own) {
        return name != picture;
    }
    // For "5.PCX", "5.PCX.png" goes on; "5.PCX." is too short and "50.PCX" begins otherwise.
    if (lower.size() <= own.size() + 1 || !lower.starts_with(own + ".")) {
        return false;
    }
    // A second dot after the added one rules the name out, as in "5.PCX.png.bak".
    return lower.find('.', own.size() + 1) == std::string::npos;
}

bool newer(const std::string& name, const std::string& picture) {
    std::error_code error;
    const auto theirs = fs::last_write_time(name, error);
    if (error) {
        return false;
    }
    // Equal times, or a time that cannot be read, do not make the name newer.
    const auto ours = fs::last_write_time(picture, error);
    return !error && theirs > ours;
}

}  // namespace

std::vector<std::string> picture_like_names() {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(".", error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = ascii_name(entry->path().filename());
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())) != 0 &&
            lower_case(name).find(".pcx") != std::string::npos) {
            names.push_back(std::move(name));
        }
    }
    std::ranges::sort(names);
    return names;
}

std::vector<other_name> other_names_of(const std::vector<std::string>& names,
                                       const std::string& picture) {
    std::error_code error;
    // A failed lookup gives false too, so the picture then counts as missing and ages are not
    // compared.
    const bool missing = !fs::exists(picture, error);
    std::vector<other_name> found;
    for (const std::string& name : names) {
        if (!differs_by_case_or_extension(name, picture) || !fs::is_regular_file(name, error)) {
            continue;
        }
        // A file system that ignores case shows the picture itself under another case.
        if (!missing && same_file(name, picture)) {
            continue;
        }
        if (missing || newer(name, picture)) {
            found.push_back({.name = name, .picture_missing = missing});
        }
    }
    return found;
}
