#include "report/layout/study_sections.h"

#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"
#include "engine/session/observed_expected.h"
#include "engine/session/study_columns.h"
#include "report/layout/record_lines.h"
#include "report/layout/treatment_block.h"

namespace tovarin {

namespace {

constexpr double LEFT = 2.0;
constexpr double LINE_WIDTH_PT = (21.0 - 2 * 2.0) / 2.54 * 72.0;
constexpr std::size_t NOTES_CHARACTERS = 95;  // Helvetica 10 across the line, about

void line(LayoutCursor& c, double size, std::string text, double step_cm) {
    c.put(FONT_REGULAR, size, LEFT, Align::Left, std::move(text));
    c.fall(to_units(step_cm));
}

// Heading at its left edge, values right-aligned at `right`.
struct ObservedColumn {
    const char* heading;
    double left, right;
};
constexpr ObservedColumn kColumns[] = {
    {"Dose", 2.0, 3.8},
    {"n", 4.4, 5.0},
    {"Dead", 5.4, 6.2},
    {"Observed", 6.6, 8.0},
    {"Corrected", 8.4, 9.9},
    {"Expected", 10.3, 11.8},
    {"Expected dead", 12.1, 14.0},
    {"Pearson residual", 14.4, 16.9},
    {"Flag", 17.3, 17.3},
};

}  // namespace

void lay_out_study_fields(LayoutCursor& c, const StudyFields& study) {
    std::vector<std::string> pieces;
    std::string notes;
    for (const auto& [label, value] : study_rows(study)) {
        if (label == study_field_info(StudyField::Notes).label)
            notes = label + ": " + value;
        else
            pieces.push_back(label + ": " + value);
    }
    for (const std::string& text : record_lines(pieces, LINE_WIDTH_PT, 10)) line(c, 10, text, 0.5);
    if (!notes.empty())
        for (const std::string& text : wrapped_lines(notes, NOTES_CHARACTERS))
            line(c, 10, text, 0.5);
}

void lay_out_control_lines(LayoutCursor& c, const TreatmentResult& r, const BlockStudy& s) {
    if (s.guideline.kind == Guideline::None) return;
    line(c, 9, "Control validity: " + control_verdict(s.guideline, r.controls.get()).text, 0.35);
    if (r.uncorrected_LC50)
        line(c, 9,
             "LC50" + unit_suffix(s.study) +
                 " uncorrected: " + lc_with_limits_text(*r.uncorrected_LC50) +
                 "   corrected: " + lc_with_limits_text(r.LC50),
             0.35);
}

void lay_out_observed(LayoutCursor& c, const TreatmentResult& r) {
    const std::vector<ObservedRow> rows = observed_rows(r);
    if (rows.empty()) return;
    const bool corrected = has_corrected_column(r);
    c.put(FONT_BOLD, 11, LEFT, Align::Left, "Observed vs Expected");
    c.fall(to_units(0.4));
    for (const ObservedColumn& col : kColumns)
        if (corrected || std::string_view(col.heading) != "Corrected")
            c.put(FONT_REGULAR, 9, col.left, Align::Left, col.heading);
    c.fall(to_units(0.3));
    for (const ObservedRow& row : rows) {
        const std::string texts[] = {fmt_g(row.dose, 6),          fmt_g(row.n, 6),
                                     fmt_g(row.dead, 6),          fmt_f(row.observed, 4),
                                     fmt_f(row.corrected, 4),     fmt_f(row.expected, 4),
                                     fmt_f(row.expected_dead, 2), fmt_f(row.residual, 3)};
        for (std::size_t k = 0; k < std::size(texts); ++k)
            if (corrected || k != 4)
                c.put(FONT_REGULAR, 9, kColumns[k].right, Align::Right, texts[k]);
        if (row.flagged)
            c.put(FONT_REGULAR, 9, kColumns[8].left, Align::Left, residual_flag_text(row));
        c.end_table_line(to_units(0.28));
    }
}

}  // namespace tovarin
