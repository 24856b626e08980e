#pragma once
// Layout of the PDF report as pages of positioned text runs (pure data, no PDF library).

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/provenance.h"
#include "report/layout/report_options.h"

namespace tovarin {

enum class Align { Left, Right };

struct TextRun {
    std::string font;  // "Helvetica" or "Helvetica-Bold"
    double size = 9;   // points
    double x = 0;      // cm from the left edge
    double y = 0;      // cm from the bottom edge (baseline)
    Align align = Align::Left;
    std::string text;  // UTF-8
    // one of the runs of a table's line (ended by end_table_line): a Word report makes them the
    // cells of a table row; the PDF draws them like any other run
    bool table_line = false;
};

// A line or a filled area of a figure: its points in cm from the page's bottom left corner,
// its colour (0 to 1 each) and, for a line, its width in points.
struct FigurePath {
    std::vector<std::array<double, 2>> points;
    std::array<double, 3> rgb{0, 0, 0};
    double width_pt = 1.0;
    bool fill = false;
};

struct ReportPage {
    std::vector<TextRun> runs;
    // begun because a table ran past the floor of the page before, not by a page break of the
    // layout: a Word report, which breaks its own pages, goes straight on
    bool continued = false;
    // a figure's lines and areas, drawn under the texts (none on the pages of text)
    std::vector<FigurePath> paths{};
};

// `combo` and `ratios` may be null (not computed). With `failures`, the treatments that could
// not be fitted have their blocks among the others, in label order, and the comparison says
// they were left out. Choices other than the defaults are named
// in a line under the author line. `options` adds the observed-against-expected tables.
// With `provenance`, its study fields stand under the author line (its unit after the dose
// headings) and its line closes the last page (Helvetica 7 at y = 1.5 cm, below every
// other line).
std::vector<ReportPage> layout_report(const std::map<std::string, TreatmentResult>& results,
                                      const CombinedFit* combo, const RatioTable* ratios,
                                      const MethodChoices& method = {},
                                      const Provenance* provenance = nullptr,
                                      const TreatmentFailures* failures = nullptr,
                                      const ReportOptions& options = {});
// The same pages handed to `emit` one at a time as each is complete, so that a long report
// is never held whole.
void layout_report(const std::map<std::string, TreatmentResult>& results, const CombinedFit* combo,
                   const RatioTable* ratios, const MethodChoices& method,
                   const std::function<void(ReportPage&&)>& emit,
                   const Provenance* provenance = nullptr,
                   const TreatmentFailures* failures = nullptr, const ReportOptions& options = {});

}  // namespace tovarin
