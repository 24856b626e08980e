#pragma once
// The report of a time course: one section per reading (LC) or per dose (LT), in ascending
// order, each with its groups' blocks, its comparison and its ratios as held by its analysis.

#include <vector>

#include "engine/session/time_course.h"
#include "report/layout/report_layout.h"

namespace tovarin {

// `with_comparisons` / `with_ratios`: the sections show the comparison and the ratios their
// analyses hold. A lethal-time report says "LT50", "Time" where the others say "LC50", "Dose",
// and notes beside each section's limits that the readings were not independent.
std::vector<ReportPage> layout_time_course_report(const TimeCourseRun& run, bool with_comparisons,
                                                  bool with_ratios,
                                                  const Provenance* provenance = nullptr);

}  // namespace tovarin
