#include "engine/probit/method_cascade.h"

#include <cmath>

#include "engine/glm/engine_error.h"
#include "engine/probit/number_format.h"

namespace tovarin {

namespace {

// A fit's sentence without the "Treatment '<label>': " that names its treatment.
std::string without_treatment(const std::string& what) {
    if (what.rfind("Treatment '", 0) != 0) return what;
    const std::size_t end = what.find("': ");
    return end == std::string::npos ? what : what.substr(end + 3);
}

std::string partials_text(int partials) {
    if (partials == 0) return "no partial mortality";
    if (partials == 1) return "only one partial mortality";
    return std::to_string(partials) + " partial mortalities";
}

LineFreeEstimate from_tsk(const SpearmanKarber& s) {
    LineFreeEstimate e;
    e.trim = s.trim;
    e.trim_automatic = s.trim_automatic;
    e.log10_lc50 = s.log10_lc50;
    e.var_log10 = s.var_log10;
    e.LC50 = s.LC50;
    return e;
}

LineFreeEstimate from_binomial(const BinomialInterval& b) {
    LineFreeEstimate e;
    e.binomial = true;
    e.log10_lc50 = std::log10(b.LC50[0]);
    e.var_log10 = std::nan("");
    e.LC50 = b.LC50;
    e.confidence = b.confidence;
    return e;
}

bool has_partial(const std::vector<SmoothedGroup>& groups) {
    for (const SmoothedGroup& g : groups)
        if (g.p > 1e-12 && g.p < 1.0 - 1e-12) return true;
    return false;
}

}  // namespace

std::vector<DoseGroup> dose_groups(const DoseTable& cleaned, const std::vector<std::size_t>& rows) {
    const Column& dose = *cleaned.column("dose");
    const Column& n = *cleaned.column("n");
    const Column& dead = *cleaned.column("dead");
    std::vector<DoseGroup> out;
    out.reserve(rows.size());
    for (std::size_t i : rows) out.push_back({dose.reals[i], n.reals[i], dead.reals[i]});
    return out;
}

CascadeOutcome cascade_treatment(const std::vector<DoseGroup>& groups, double control_mortality,
                                 const MethodChoices& method,
                                 const std::function<TreatmentResult()>& fit,
                                 std::optional<DoseGroup> controls) {
    CascadeOutcome out;
    // why maximum likelihood is not used ("only one partial mortality"); the chosen method
    // under "tsk"
    std::string why = "the chosen method";
    std::optional<TreatmentResult> fitted;
    if (method.estimation == EstimationMethod::Auto) {
        const int partials = partial_mortalities(groups);
        if (partials < 2) {
            why = partials_text(partials);
        } else {
            try {
                fitted = fit();
            } catch (const EngineError& e) {
                why = "no maximum likelihood fit (" + without_treatment(e.what()) + ")";
            }
            if (fitted) {
                const bool fiducial = method.limits == LimitsMethod::Fiducial;
                const double p = fitted->gof_p_pearson;
                if (fiducial ? !fitted->limits_absent : (!std::isnan(p) && p >= 0.05)) {
                    out.method_reason =
                        "ML: " + partials_text(partials) + ", Pearson p = " + fmt_p(p);
                    out.fit = std::move(fitted);
                    return out;
                }
                why = fiducial ? "the fiducial limits do not exist"
                               : "lack of fit (Pearson p = " + fmt_p(p) + ")";
            }
        }
    }
    const std::vector<SmoothedGroup> smoothed =
        method.tsk_control == TskControl::Epa && controls && control_mortality > 0
            ? smoothed_groups_with_control(groups, controls->n, controls->dead)
            : smoothed_groups(groups, control_mortality);
    try {
        if (has_partial(smoothed)) {
            out.estimate = from_tsk(
                trimmed_spearman_karber(smoothed, method.trim, wald_critical(method.confidence)));
            out.method_reason = "TSK: " + why;
        } else {
            out.estimate = from_binomial(binomial_interval(smoothed));
            out.method_reason = "binomial method: " + (method.estimation == EstimationMethod::Auto
                                                           ? why
                                                           : std::string("no partial mortality"));
        }
    } catch (const EngineError& e) {
        if (fitted) {
            // an inadequate fit is still an answer when the line-free methods have none
            out.method_reason = "ML: " + why + "; " + e.what();
            out.fit = std::move(fitted);
            return out;
        }
        if (method.estimation == EstimationMethod::Auto) throw EngineError(why + "; " + e.what());
        throw;
    }
    return out;
}

}  // namespace tovarin
