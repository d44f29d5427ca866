#include "pcx_picture/pcx_refusal.hpp"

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
    }
    return "";
}
