// Edits saved under another name than the picture's: "5.pcx", "5.PCX.pcx", "5.PCX.png"
// beside "5.PCX", which tileput never reads, and the picture of the other format, "5.PNG"
// beside "5.PCX" (or "5.PCX" beside "5.PNG" with --png), which it reads only with (or
// without) --png.
#pragma once

#include <string>
#include <vector>

// The names in the current directory that may be such a file of some picture: one
// reading of the directory for the whole run.
[[nodiscard]] std::vector<std::string> picture_like_names();

struct other_name {
    std::string name;
    bool picture_missing = false;  // there is no file of the picture's own name
    bool other_format = false;     // the picture of the other format, in any spelling
};

// Of `names`, the files that differ from `picture` only in case or by one added extension,
// or that are `other_format` (the same page's picture in the other format) in any case,
// are not the picture's own file, and are newer than it (or it is missing).
[[nodiscard]] std::vector<other_name> other_names_of(const std::vector<std::string>& names,
                                                     const std::string& picture,
                                                     const std::string& other_format);
