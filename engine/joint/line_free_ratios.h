#pragma once
// LC50 ratios of treatments estimated by trimmed Spearman–Kärber against the reference: they
// have no line for the joint models, so the ratio is formed on the log scale from the two
// estimates' variances (the delta method), the treatments taken as independent.

#include <map>
#include <string>
#include <vector>

#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"

namespace tovarin {

inline constexpr const char* METHOD_TSK = "Delta (log10 LC50)";
inline constexpr const char* NOTE_TSK = "TSK";

// log10 LC50 of a fitted treatment and its variance by the delta method, from the
// intercept-slope block of its covariance times limits_scale.
std::pair<double, double> log10_lc50_and_variance(const TreatmentResult& r);

// One row per Spearman–Kärber treatment (never a binomial one) with the LC50 among `lcx`:
// LC50(target)/LC50(reference), limits 10^(d ± critical sqrt(v_t + v_r)) (1.96: 95 %) with d the
// difference of the log10 LC50s, method METHOD_TSK and note NOTE_TSK. The reference is a fitted
// treatment or a Spearman–Kärber one; a binomial reference gives no rows.
RatioTable line_free_ratios(const std::map<std::string, TreatmentResult>& results,
                            const TreatmentFailures& estimates, const std::string& reference,
                            const std::vector<double>& lcx, double critical = WALD_Z);

}  // namespace tovarin
