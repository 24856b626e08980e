#pragma once
// The decision rules and the display texts of the results, shared by the window's tables, the
// command line and the report.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/controls.h"
#include "engine/probit/probit.h"

namespace tovarin {

// A test is accepted at p >= 0.05 (a NaN p is not accepted).
bool test_accepted(double p);
// A fit is adequate when its Pearson p-value is a number above 0.05.
bool fit_adequate(double pearson_p);

inline constexpr const char* PARALLELISM_TEST = "Parallelism (equal slopes)";
inline constexpr const char* EQUALITY_TEST = "Equality (coincident curves)";

using TextRow = std::vector<std::string>;

// One treatment's controls as the report prints them: "2 rows, 12/120 dead (10.0 %)".
std::string controls_text(const ControlGroup& g);
// The status line of the controls, "Controls: Treatment 1 12/120 (10.0 %)", one treatment
// after another, a treatment left uncorrected with its note ("B: no control group: not
// corrected"); one control group that every treatment takes is named once, "Controls (shared
// by all treatments): 11/150 (7.3 %)"; empty when no treatment has controls. With
// `with_estimate`, an estimated natural mortality follows its treatment ("A 11/150 (7.3 %), C =
// 0.0712 ± 0.0201"; shared: "...; C: A 0.0712 ± 0.0201, B ...").
std::string controls_status_line(const std::map<std::string, TreatmentResult>& results,
                                 bool with_estimate = false);

// "Note: left out of the comparisons and ratios (not fitted): A, B."; empty when every
// treatment was fitted.
std::string left_out_note(const TreatmentFailures& failures);

// The comparison table: Test, df, ChiSq, p, Decision; parallelism first.
const std::vector<std::string>& comparison_headers();
TextRow comparison_row(const std::string& test, const LrtTest& t);
std::vector<TextRow> comparison_rows(const CombinedTests& tests);

// The ratio table: LCx, Reference, Target, Ratio, CI95, Method, Note.
const std::vector<std::string>& ratio_headers();
TextRow ratio_row(const RatioRow& r);
// One cell of that row, by its column (empty past the last).
std::string ratio_cell(const RatioRow& r, std::size_t column);
// The Note cell: the method's note, then why the limits are missing when they are, then the
// side natural mortality left uncorrected when only one is.
std::string ratio_note_text(const RatioRow& r);
// The one row shown when the ratio table is empty.
TextRow ratio_placeholder_row();
// All rows; an empty table gives the placeholder row.
std::vector<TextRow> ratio_rows(const RatioTable& ratios);

}  // namespace tovarin
