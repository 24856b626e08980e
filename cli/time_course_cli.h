#pragma once
// tovarin-cli on a table with a time column: an LC table at every reading or the lethal times
// at every dose, with the comparisons and ratios between the treatments of each.

#include <functional>
#include <ostream>
#include <string>

#include "cli/cli_options.h"
#include "engine/session/time_course.h"

namespace tovarin {

// The whole run after loading: text or JSON on `out`, the requested files, failures on `err`.
// `digest` gives the input's SHA-256 when an output needs it. Returns the exit status.
int analyze_time_course(const AnalyzeOptions& o, const DoseTable& df, const TimeColumn& column,
                        const StudyFields& study, const std::function<std::string()>& digest,
                        std::ostream& out, std::ostream& err);

}  // namespace tovarin
