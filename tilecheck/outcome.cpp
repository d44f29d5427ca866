#include "outcome.hpp"

#include "pcx_picture/pcx_refusal.hpp"

namespace {

verdict verdict_of(const picture_report& report) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    if (file.refused()) {
        return verdict::refused;
    }
    if (found.packs_otherwise() || !found.collapsed.empty() || found.outside.pixels != 0 ||
        file.stored_differs_in_sheet || !report.other_names.empty() || found.looks_drawn_in) {
        return verdict::look;
    }
    return found.changed.empty() ? verdict::unchanged : verdict::edited;
}

// Whether tileput would make something else of the picture than what it shows: refused,
// packed otherwise, or read otherwise than stored. Then --fix is worth asking about.
bool mending_asked(const picture_file& file, const sheet_findings& found) {
    return file.found &&
           (file.refused() || found.packs_otherwise() || file.stored_differs_in_sheet);
}

mend_answer mend_answer_of(const picture_file& file, const sheet_findings& found) {
    if (found.reading == palette_reading::too_close) {
        return mend_answer::too_close;
    }
    if (found.reading == palette_reading::collapsed) {
        return mend_answer::collapsed;
    }
    if (found.values_as_they_are()) {
        return mend_answer::recoloured;
    }
    if (found.mendable()) {
        return mend_answer::can_mend;
    }
    // Mostly the very pixels of values 4 to 255 that the report lists: not twice.
    if (found.colours_known && found.loads && found.unmapped.tiles == found.off_values.tiles) {
        return mend_answer::unmapped_as_above;
    }
    if (found.colours_known) {
        return mend_answer::unmapped;
    }
    if (file.png) {
        return mend_answer::unread;
    }
    if (!file.colour_reading && file.refusal != pcx_refusal::none) {
        return mend_answer::too_large;
    }
    return mend_answer::unreadable;
}

}  // namespace

picture_outcome outcome_of(const picture_report& report) {
    const picture_file& file = *report.file;
    const sheet_findings& found = *report.found;
    // A picture in another layout: mending its colours would not help, and the report
    // says what would instead.
    const bool asked = mending_asked(file, found) && !found.looks_drawn_in;
    picture_outcome outcome{.judgement = verdict_of(report),
                            .fix_applies = asked && found.mendable(),
                            .tells_mending = asked && !report.fix_failed,
                            .mending = mend_answer_of(file, found),
                            .renumbered_packs_as = {}};
    for (const renumbered_value& renumbered : found.renumbered) {
        outcome.renumbered_packs_as.push_back(packed_value(renumbered.value));
    }
    return outcome;
}
