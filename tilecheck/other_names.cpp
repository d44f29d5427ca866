#include "other_names.hpp"

#include <algorithm>
#include <cctype>

#include "file_io/file_io.hpp"

namespace {

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](char c) {
        // tolower is undefined for a negative char, hence the step through unsigned char.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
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

}  // namespace

std::vector<std::string> picture_like_names() {
    std::vector<std::string> names;
    for (std::string& name : directory_names(".")) {
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front())) != 0 &&
            (lower_case(name).find(".pcx") != std::string::npos ||
             lower_case(name).find(".png") != std::string::npos)) {
            names.push_back(std::move(name));
        }
    }
    std::ranges::sort(names);
    return names;
}

std::vector<other_name> other_names_of(const std::vector<std::string>& names,
                                       const std::string& picture,
                                       const std::string& other_format) {
    const bool missing = kind_of(picture) == path_kind::missing;
    std::vector<other_name> found;
    for (const std::string& name : names) {
        const bool other = lower_case(name) == lower_case(other_format);
        if ((!other && !differs_by_case_or_extension(name, picture)) ||
            kind_of(name) != path_kind::regular) {
            continue;
        }
        // A file system that ignores case shows the picture itself under another case.
        if (!missing && same_file(name, picture)) {
            continue;
        }
        if (missing || written_after(name, picture)) {
            found.push_back({.name = name, .picture_missing = missing, .other_format = other});
        }
    }
    return found;
}
