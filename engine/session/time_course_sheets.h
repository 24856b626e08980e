#pragma once
// The workbook's sheets of numbers for a time course: the sheets of a single analysis
// (Estimates, LC table, Comparisons, Ratios, Observed) with every reading's (dose's) rows one
// after the other, in ascending order, each row led by its group's label and its reading time
// (dose) as a number. A lethal-time run says "LT table", "LT50", "Time" where the others say
// "LC table", "LC50", "Dose".

#include "engine/session/numeric_sheets.h"
#include "engine/session/time_course.h"

namespace tovarin {

// The stratum column's heading: "Time (h)" (LC) or "Dose", "Dose (mg/L)" with the study's
// unit (LT).
std::string stratum_heading(const TimeCourseRun& run);

// The comparison and ratio rows of the strata that hold them.
NumericSheets time_course_numeric_sheets(const TimeCourseRun& run);

}  // namespace tovarin
