#include "engine/session/time_course_sheets.h"

#include <cstddef>

namespace tovarin {

namespace {

// The column after which each sheet names the reading: after the group label where a sheet
// has one, else first.
std::size_t stratum_position(const NumericSheet& s) {
    return !s.columns.empty() && s.columns.front().heading == "Treatment" ? 1 : 0;
}

}  // namespace

std::string stratum_heading(const TimeCourseRun& run) {
    if (run.analysis == TimeAnalysis::Lc) return run.time_axis_title();
    return with_unit("Dose", run.study);
}

NumericSheets time_course_numeric_sheets(const TimeCourseRun& run) {
    NumericSheets out;
    const bool lt = run.analysis == TimeAnalysis::Lt;
    std::vector<std::string> labels;
    for (const TimeStratum& s : run.strata)
        for (const auto& entry : s.treatment_of) labels.push_back(entry.first);
    auto words = [&](const std::string& t) { return lt ? lethal_time_text(t, labels) : t; };

    for (const TimeStratum& s : run.strata) {
        const AnalysisSession& a = s.session;
        NumericSheets own = numeric_sheets(a.results, a.failures, a.combo ? &*a.combo : nullptr,
                                           a.ratios_df ? &*a.ratios_df : nullptr);
        if (out.empty()) {
            // the sheets' names and headings, once
            for (const NumericSheet& sheet : own) {
                NumericSheet head{words(sheet.name), sheet.columns, {}};
                for (SheetColumn& c : head.columns) c.heading = words(c.heading);
                head.columns.insert(
                    head.columns.begin() + static_cast<std::ptrdiff_t>(stratum_position(sheet)),
                    {stratum_heading(run), "General"});
                out.push_back(std::move(head));
            }
        }
        for (std::size_t k = 0; k < own.size() && k < out.size(); ++k) {
            const std::size_t at = stratum_position(own[k]);
            for (std::vector<SheetCell>& row : own[k].rows) {
                std::vector<SheetCell>& led = out[k].rows.emplace_back();
                led.reserve(row.size() + 1);
                for (std::size_t i = 0; i < row.size(); ++i) {
                    if (i == at) led.emplace_back(s.value);
                    if (auto* text = std::get_if<std::string>(&row[i])) *text = words(*text);
                    led.push_back(std::move(row[i]));
                }
                if (at >= row.size()) led.emplace_back(s.value);
            }
        }
    }
    return out;
}

}  // namespace tovarin
