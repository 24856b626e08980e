#pragma once
// The report's block of one treatment: fit summary, goodness of fit, parameter estimates and
// the two lethal-concentration tables, ending with a page break.

#include <array>
#include <string>
#include <vector>

#include "engine/probit/probit.h"
#include "report/layout/layout_cursor.h"
#include "report/layout/study_sections.h"

namespace tovarin {

// `fiducial` (limits by Fieller's theorem): add the line of Finney's rule and head the limits
// "95% Fiducial Limits"; otherwise they are Wald limits, "95% Confidence Limits" (the level
// the treatment's heterogeneity record holds).
// With `study`, the unit after the dose heading, the control verdict and the observed table.
void lay_out_treatment(LayoutCursor& cursor, const std::string& label, const TreatmentResult& r,
                       bool fiducial = false, const BlockStudy* study = nullptr);

// The block of a treatment that could not be fitted: its counts and the reason, ending with a
// page break.
void lay_out_failure(LayoutCursor& cursor, const TreatmentFailure& f);

// `text` in lines of at most `width` characters, broken at spaces (a longer word stands alone).
std::vector<std::string> wrapped_lines(const std::string& text, std::size_t width);

// A row's level: two decimals ("0.50"), or as many as it needs when they hold less ("0.999").
std::string lc_level_text(double p);
// The texts of a lethal-concentration row: the level (two decimals), then the value and its
// limits in five decimals on the log scale; on the dose scale five decimals only while they
// show three significant digits, else four (doses near 1e-9 would read 0.00000).
std::array<std::string, 4> lc_row_texts(const LcRow& row, bool dose_scale);

// "Heterogeneity h: 2.1270   DF: 10   Applied: yes   Critical value: 2.2281"
std::string heterogeneity_text(const Heterogeneity& h);

// A note on missing or weak limits in the report's fonts: "≥", which they lack, as ">=".
std::string report_note_text(const std::string& note);

}  // namespace tovarin
