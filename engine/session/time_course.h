#pragma once
// Time course: a table whose rows are (treatment, time, dose, n, dead), cumulative mortality
// at each reading. Analysed as an LC table at every reading (each treatment x time a group)
// or as lethal times at every dose (each treatment x dose a group, the regressor log10(time)).
// Each reading (or dose) is an ordinary analysis of its own rows, with its groups labelled
// "Female · 48 h" (or "Female · dose 10"), so the comparisons and the ratios are between the
// treatments at the same reading.

#include <optional>
#include <string>
#include <vector>

#include "engine/probit/dose_table.h"
#include "engine/session/analysis_session.h"
#include "engine/session/study_fields.h"

namespace tovarin {

enum class TimeAnalysis {
    Lc,  // "Concentration at each time (LC)": one LC table per treatment and reading
    Lt   // "Time to effect at each concentration (LT)": one LT table per treatment and dose
};

// "lc" / "lt": the command line's and the JSON document's word.
const char* time_analysis_name(TimeAnalysis a);
// The window's word.
const char* time_analysis_label(TimeAnalysis a);
std::optional<TimeAnalysis> time_analysis_from_name(const std::string& name);

// The note beside lethal-time limits.
inline constexpr const char* LT_LIMITS_NOTE =
    "limits assume independent groups at each time; the same cohort was observed repeatedly";

struct TimeColumn {
    std::string name;  // the header as written
    std::string unit;  // "h", "d", the header's "(unit)", or empty
};

// The unit a header names: "time (h)" -> "h", "hours" -> "h", "days" -> "d", "time" -> "h";
// nothing when the header (trimmed, any case, a unit in brackets set apart) is none of "time",
// "hours", "h", "days", "d".
std::optional<std::string> time_unit_of_header(const std::string& header);
// The first column whose header names a time.
std::optional<TimeColumn> find_time_column(const DoseTable& df);
// The column named `name` (trimmed, any case); throws EngineError when there is none.
TimeColumn chosen_time_column(const DoseTable& df, const std::string& name);

// One reading (LC) or one dose (LT) with its analysis.
struct TimeStratum {
    double value = 0;   // the time (LC) or the dose (LT)
    std::string label;  // "48 h" / "dose 10"
    AnalysisSession session;
    // group label ("Female · 48 h") -> its treatment's label ("Female")
    std::map<std::string, std::string> treatment_of;
};

struct TimeCourseRun {
    TimeAnalysis analysis = TimeAnalysis::Lc;
    TimeColumn column;
    std::vector<TimeStratum> strata;  // in ascending time (LC) or dose (LT)
    DoseTable tox_df;                 // every stratum's summary rows, in stratum order
    RowCounts row_counts;             // every row read, those dropped by reason
    MethodChoices method;
    StudyFields study;  // the study's facts the run was made for; none set by default

    // "Time" / "Dose": the word of the strata's values; "time" / "dose" in the JSON document.
    const char* stratum_key() const { return analysis == TimeAnalysis::Lc ? "time" : "dose"; }
    // "Time (h)": the axis of the lethal times, "Time" without a unit.
    std::string time_axis_title() const;
};

// The group label of `treatment` in a stratum labelled `stratum`: "Female · 48 h".
std::string group_label(const std::string& treatment, const std::string& stratum);

// Runs every stratum. Rows whose time is missing, not a number or not above 0 are dropped and
// counted; a stratum none of whose rows is left is skipped. Throws EngineError with the
// user's message when a group cannot be fitted (under "Stop the analysis") or nothing is left.
// The study's concentration unit follows the LC headings of an LC run's summary (a lethal
// time is no concentration: its headings take none). `progress` counts the strata done, told
// after each of their treatments.
TimeCourseRun run_time_course(const DoseTable& df, const TimeColumn& column, TimeAnalysis analysis,
                              const MethodChoices& method, const StudyFields& study = {},
                              const Progress& progress = {});

// The texts of a lethal-time analysis: "LC50" -> "LT50", "LCx" -> "LTx", "Dose"/"dose" ->
// "Time"/"time", "log10dose" -> "log10time"; the parts of `text` that are one of `labels` are
// kept as written.
std::string lethal_time_text(const std::string& text, const std::vector<std::string>& labels = {});

}  // namespace tovarin

namespace tovarin {

// The record that ties the time course to its input: every row read and dropped, the choices
// of its analyses, the analysis and the time column.
Provenance time_course_provenance(const TimeCourseRun& run, const std::string& file,
                                  const std::string& sha256, const std::string& run_time);

}  // namespace tovarin

namespace tovarin {

// One treatment's line of the toxicity curve: its LC50 (LT50) with limits at each reading
// (dose) where it was fitted, in ascending order.
struct ToxicityCurve {
    std::string treatment;
    std::vector<double> at, value, lower, upper;
};
// Every treatment's line, in label order.
std::vector<ToxicityCurve> toxicity_curves(const TimeCourseRun& run);

}  // namespace tovarin
