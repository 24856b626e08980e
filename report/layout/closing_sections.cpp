#include "report/layout/closing_sections.h"

#include <cmath>
#include <string>
#include <vector>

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

void lay_out_models(LayoutCursor& c, const ModelTable& models) {
    c.put(FONT_BOLD, 12, 2.0, Align::Left, "Models");
    c.fall(to_units(0.6));
    const std::vector<std::string> headings = model_headings(models.confidence);
    // Treatment, Model, then the numbers right-aligned, the LC50 and the note on the left
    struct At {
        double x;
        Align align;
    };
    static const At at[] = {{2.0, Align::Left},   {4.6, Align::Left},   {7.9, Align::Right},
                            {8.6, Align::Right},  {10.1, Align::Right}, {11.2, Align::Right},
                            {12.3, Align::Right}, {13.5, Align::Right}, {14.1, Align::Right},
                            {15.3, Align::Right}, {16.4, Align::Right}, {16.7, Align::Left}};
    const char* short_headings[] = {"Treatment", "Model",     "LogLik", "k",
                                    "AIC",       "\u0394AIC", "Weight", "\u03c7\u00b2",
                                    "DF",        "p",         "Max |r|"};
    for (int k = 0; k < 11; ++k) c.put(FONT_REGULAR, 8, at[k].x, at[k].align, short_headings[k]);
    c.put(FONT_REGULAR, 8, at[11].x, at[11].align, headings[11]);
    c.fall(to_units(0.35));
    for (const ModelRow& row : models.rows) {
        const std::vector<std::string> cells = model_cells(row);
        for (int k = 0; k < 12; ++k) c.put(FONT_REGULAR, 8, at[k].x, at[k].align, cells[k]);
        c.end_table_line(to_units(0.3));
        if (!cells[12].empty()) {
            c.put(FONT_REGULAR, 8, 4.6, Align::Left, report_note_text(cells[12]));
            c.end_table_line(to_units(0.3));
        }
    }
    c.fall(to_units(0.3));
}

// The longest ratio note kept on one line under its row.
constexpr std::size_t RATIO_NOTE_CHARACTERS = 120;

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
        c.put(FONT_REGULAR, 9, 16.0, Align::Right,
              fmt_ratio_ci(row.ci_lo, row.ci_hi, row.open_sides));
        c.put(FONT_REGULAR, 9, 16.4, Align::Left, row.method);
        c.end_table_line(to_units(0.32));
        // why the limits read NA, then the side left uncorrected, each on a line of its own
        // under the row
        for (const std::string* note : {&row.limits_note, &row.control_note}) {
            if (note->empty()) continue;
            // a note longer than the 15 cm from its indent (some 120 characters) is wrapped, not
            // cut at the page's edge
            const std::string text = report_note_text(*note);
            std::vector<std::string> lines{text};
            if (text.size() > RATIO_NOTE_CHARACTERS) lines = wrapped_lines(text, 110);
            for (const std::string& l : lines) {
                c.put(FONT_REGULAR, 9, 4.0, Align::Left, l);
                c.end_table_line(to_units(0.32));
            }
        }
    }
}

}  // namespace tovarin
