#include "report/layout/closing_sections.h"

#include <cmath>
#include <string>

#include "engine/probit/number_format.h"
#include "engine/session/result_texts.h"
#include "report/layout/treatment_block.h"

namespace tovarin {

namespace {

constexpr const char* EN_DASH = "\u2013";

std::string test_line(const char* name, const LrtTest& t) {
    return std::string(name) + ": df=" + std::to_string(t.df) + ", ChiSq=" + fmt_f(t.D, 4) +
           ", p=" + fmt_p(t.p);
}

}  // namespace

void lay_out_comparison(LayoutCursor& c, const CombinedFit& combo, bool heterogeneity) {
    const CombinedTests& tests = *combo.tests;
    c.put(FONT_BOLD, 12, 2.0, Align::Left, "Model Comparison");
    c.fall(to_units(0.6));
    c.put(FONT_REGULAR, 9, 2.0, Align::Left, test_line(PARALLELISM_TEST, tests.parallelism));
    c.fall(to_units(0.4));
    c.put(FONT_REGULAR, 9, 2.0, Align::Left, test_line(EQUALITY_TEST, tests.equality));
    c.fall(to_units(0.6));
    if (heterogeneity) {
        c.put(FONT_REGULAR, 9, 2.0, Align::Left,
              "Full model: " + heterogeneity_text(combo.heterogeneity));
        c.fall(to_units(0.6));
    }
}

void lay_out_ratios(LayoutCursor& c, const RatioTable& ratios, double confidence) {
    c.put(FONT_BOLD, 12, 2.0, Align::Left,
          std::string("Toxicity Ratios (Robertson") + EN_DASH + "Preisler)");
    c.fall(to_units(0.6));
    c.put(FONT_REGULAR, 9, 2.0, Align::Left,
          "LCx   Reference   Target   Ratio   " + percent_text(confidence) + "% CI   Method");
    c.fall(to_units(0.35));
    for (const RatioRow& row : ratios) {
        c.put(FONT_REGULAR, 9, 2.0, Align::Left, "LC" + std::to_string(row.lcx));
        c.put(FONT_REGULAR, 9, 4.0, Align::Left, row.reference);
        c.put(FONT_REGULAR, 9, 8.0, Align::Left, row.target);
        c.put(FONT_REGULAR, 9, 12.0, Align::Right, fmt_ratio(row.ratio));
        c.put(FONT_REGULAR, 9, 16.0, Align::Right, fmt_ratio_ci(row.ci_lo, row.ci_hi));
        c.put(FONT_REGULAR, 9, 16.4, Align::Left, row.method);
        c.end_table_line(to_units(0.32));
        // why the limits read NA, then the side left uncorrected, each on a line of its own
        // under the row
        for (const std::string* note : {&row.limits_note, &row.control_note}) {
            if (note->empty()) continue;
            c.put(FONT_REGULAR, 9, 4.0, Align::Left, report_note_text(*note));
            c.end_table_line(to_units(0.32));
        }
    }
}

}  // namespace tovarin
