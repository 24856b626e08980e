#pragma once
// The report's study parts: the study fields under the author line, and in each treatment's
// block its control verdict, its uncorrected and corrected LC50 and, when asked for, its table
// of observed against expected.

#include <string>

#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/study_fields.h"
#include "report/layout/layout_cursor.h"
#include "report/layout/report_options.h"

namespace tovarin {

// What a treatment's block adds.
struct BlockStudy {
    StudyFields study;           // its unit follows the dose heading
    ControlGuideline guideline;  // a verdict line unless None
    bool observed = false;       // the observed-against-expected table
};

// The fields that are set, Helvetica 10 lines 0.5 cm apart; nothing without one.
void lay_out_study_fields(LayoutCursor& c, const StudyFields& study);
// "Control validity: ..." and "LC50 (mg/L) uncorrected: ...   corrected: ..." when they apply.
void lay_out_control_lines(LayoutCursor& c, const TreatmentResult& r, const BlockStudy& s);
// "Observed vs Expected": headings and one line per dose group, the page check after each.
void lay_out_observed(LayoutCursor& c, const TreatmentResult& r);

}  // namespace tovarin
