#pragma once
// The analysis as one JSON document, written as a stream: reals in the shortest form that reads
// back to the same double, not a number as null, infinities as the strings "inf" and "-inf".

#include <optional>
#include <ostream>
#include <string>

#include "engine/session/analysis_session.h"
#include "engine/session/time_course.h"

namespace tovarin {

// The whole document, written to `out` as it is produced; `combo` and `ratios` are null when
// not requested. The choices, and under fiducial limits the heterogeneity records, appear only
// when not the defaults. The input, its rows, the version, the time and every choice behind
// the results go under "provenance" when `provenance` is given.
void write_analysis_json(std::ostream& out, const std::string& input, const AnalysisSession& run,
                         const CombinedFit* combo, const RatioTable* ratios,
                         const Provenance* provenance = nullptr);

// A time course: the same records, each group's naming its treatment and its "time" (LC) or
// "dose" (LT); "analysis" says "lc" or "lt"; "comparison" and "ratios" hold one entry per time
// (dose) with its value, the tests and the ratio rows between the treatments there.
void write_time_course_json(std::ostream& out, const std::string& input, const TimeCourseRun& run,
                            bool with_comparisons, bool with_ratios,
                            const Provenance* provenance = nullptr);

}  // namespace tovarin
