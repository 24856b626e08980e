#pragma once
// The choice among the maximum likelihood fit, trimmed Spearman–Kärber and the binomial
// interval for one treatment, as the EPA acute toxicity manual's flowchart makes it, with the
// reason for the choice.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/probit/probit.h"
#include "engine/probit/spearman_karber.h"

namespace tovarin {

// The groups of the given rows of a cleaned table (dose, n, dead).
std::vector<DoseGroup> dose_groups(const DoseTable& cleaned, const std::vector<std::size_t>& rows);

// One treatment under the chosen estimation method: the fit, or a line-free estimate.
struct CascadeOutcome {
    std::optional<TreatmentResult> fit;  // maximum likelihood was used
    std::optional<LineFreeEstimate> estimate;
    std::string method_reason;  // "TSK: only one partial mortality", "ML: ..."
};

// `fit` fits the treatment by maximum likelihood (throws EngineError when it cannot).
// `control_mortality` corrects the proportions of the line-free estimates (0: none). Under
// "tsk" the fit is never tried; under "auto" it is used when the treatment has at least two
// partial mortalities, the fit exists and it is adequate (Pearson p >= 0.05; under fiducial
// limits, when the limits exist); else TSK when it applies, else the binomial interval. A fit
// that exists is kept when neither applies. Throws EngineError with every method's reason
// when none applies. `controls` (n, dead as a DoseGroup's): the control group that the EPA
// control correction smooths with the doses, used in place of `control_mortality` when that
// correction is chosen and a correction is made (control_mortality > 0).
CascadeOutcome cascade_treatment(const std::vector<DoseGroup>& groups, double control_mortality,
                                 const MethodChoices& method,
                                 const std::function<TreatmentResult()>& fit,
                                 std::optional<DoseGroup> controls = std::nullopt);

}  // namespace tovarin
