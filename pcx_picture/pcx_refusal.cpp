#include "pcx_picture/pcx_refusal.hpp"

#include <string>

#include "pcx_picture/pcx_sizes.hpp"

const char* refusal_message(pcx_refusal refusal) {
    switch (refusal) {
        case pcx_refusal::none:
            break;
        case pcx_refusal::bad_depth:
            return "Only 8bits/pixel PCX files supported!";
        case pcx_refusal::bad_dimensions:
            return "Only 320*200 PCX files supported!";
        case pcx_refusal::bad_planes:
            return "Only 256 color PCX files supported!";
        case pcx_refusal::short_lines:
            return "PCX file is damaged, its lines are too short!";
        case pcx_refusal::truncated:
            return "PCX file is damaged, it ends too early!";
        case pcx_refusal::not_found:
            return "Couldn't find file: ";
        case pcx_refusal::too_large: {
            static const std::string text = "PCX file is too large, its image goes on past " +
                                            std::to_string(pcx_values_read_limit) + " bytes!";
            return text.c_str();
        }
    }
    return "";
}

std::string loading_failure(pcx_refusal refusal, const std::string& path) {
    std::string text = std::string("Failed!\n") + refusal_message(refusal);
    return refusal == pcx_refusal::not_found ? text + path : text;
}
