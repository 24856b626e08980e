#pragma once
// The summary table of a run made for a study: the concentration unit after the LC headings
// ("LC50 (mg/L) (95% CI)") and, under a guideline, each treatment's control verdict and, when a
// correction was applied, its uncorrected LC50. Nothing changes without a unit or a guideline.

#include <map>
#include <string>

#include "engine/probit/dose_table.h"
#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/study_fields.h"

namespace tovarin {

inline constexpr const char* CONTROL_VALIDITY_HEADING = "Control validity";
inline constexpr const char* UNCORRECTED_LC50_HEADING = "LC50 uncorrected (95% CI)";

// `tox` is the run's summary table (rows in label order of `results` and `failures`).
void add_study_columns(DoseTable& tox, const std::map<std::string, TreatmentResult>& results,
                       const TreatmentFailures& failures, const MethodChoices& method,
                       const StudyFields& study);

// "6.31 (4.488–8.87)": an LC50 with its limits as the summary writes it.
std::string lc_with_limits_text(const std::array<double, 3>& v);

}  // namespace tovarin
