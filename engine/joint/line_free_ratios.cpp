#include "engine/joint/line_free_ratios.h"

#include <cmath>
#include <optional>

namespace tovarin {

std::pair<double, double> log10_lc50_and_variance(const TreatmentResult& r) {
    const double x = std::log10(r.LC50[0]);
    const Eigen::MatrixXd V = r.fit.covariance_block({0, 1}) * limits_scale(r);
    // x = (F^-1(0.5) - b0) / b1: dx/db0 = -1/b1, dx/db1 = -x/b1
    const double var = (V(0, 0) + 2 * x * V(0, 1) + x * x * V(1, 1)) / (r.b1 * r.b1);
    return {x, var};
}

RatioTable line_free_ratios(const std::map<std::string, TreatmentResult>& results,
                            const TreatmentFailures& estimates, const std::string& reference,
                            const std::vector<double>& lcx, double critical) {
    RatioTable out;
    bool has_50 = false;
    for (double p : lcx) has_50 = has_50 || std::abs(p - 0.5) < 1e-9;
    if (!has_50) return out;
    const auto tsk = [&](const std::string& label) -> const LineFreeEstimate* {
        const auto e = estimates.find(label);
        return e != estimates.end() && e->second.estimate && !e->second.estimate->binomial
                   ? &*e->second.estimate
                   : nullptr;
    };
    std::optional<std::pair<double, double>> ref;
    if (const auto r = results.find(reference); r != results.end())
        ref = log10_lc50_and_variance(r->second);
    else if (const LineFreeEstimate* e = tsk(reference))
        ref = std::pair{e->log10_lc50, e->var_log10};
    if (!ref) return out;
    const auto row = [&](const std::string& target, double x, double v) {
        const double d = x - ref->first;
        const double half = critical * std::sqrt(v + ref->second);
        RatioRow row;
        row.lcx = 50;
        row.reference = reference;
        row.target = target;
        row.ratio = std::pow(10.0, d);
        row.ci_lo = std::pow(10.0, d - half);
        row.ci_hi = std::pow(10.0, d + half);
        row.method = METHOD_TSK;
        row.note = NOTE_TSK;
        out.push_back(std::move(row));
    };
    // a Spearman–Kärber reference: against every other treatment that has a variance
    if (!results.count(reference))
        for (const auto& [label, r] : results) {
            const auto [x, v] = log10_lc50_and_variance(r);
            row(label, x, v);
        }
    for (const auto& [label, f] : estimates)
        if (const LineFreeEstimate* e = tsk(label); e && label != reference)
            row(label, e->log10_lc50, e->var_log10);
    return out;
}

}  // namespace tovarin
