#pragma once
// The report of a time course: one section per reading (LC) or per dose (LT), in ascending
// order, each with its groups' blocks, its comparison and its ratios as held by its analysis.

#include <vector>

#include "engine/session/time_course.h"
#include "report/layout/report_layout.h"
#include "report/layout/report_options.h"

namespace tovarin {

// `with_comparisons` / `with_ratios`: the sections show the comparison and the ratios their
// analyses hold. A lethal-time report says "LT50", "Time" where the others say "LC50", "Dose",
// and notes beside each section's limits that the readings were not independent. `options`
// add to each section what they add to a single analysis's report (the observed tables, the
// figure of its groups after them); the models have no place in a time course.
std::vector<ReportPage> layout_time_course_report(const TimeCourseRun& run, bool with_comparisons,
                                                  bool with_ratios,
                                                  const Provenance* provenance = nullptr,
                                                  const ReportOptions& options = {});

}  // namespace tovarin
