#include "engine/probit/heterogeneity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/glm/distributions.h"

namespace tovarin {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

Heterogeneity finney_heterogeneity(double pearson, double rows, int rank, double confidence) {
    Heterogeneity out;
    out.confidence = confidence;
    const double df = rows - rank;
    out.df = static_cast<int>(df);
    out.h = df > 0 ? pearson / df : kNaN;
    out.p = chi2_sf(pearson, df);
    out.applied = df > 0 && out.p < HETEROGENEITY_P;
    const double upper = upper_tail_probability(confidence);
    out.critical = out.applied ? student_t_quantile(upper, df) : norm_quantile(upper);
    return out;
}

Heterogeneity heterogeneity_for(const MethodChoices& method, const GlmFit& fit, double rows) {
    if (method.limits == LimitsMethod::Fiducial)
        return finney_heterogeneity(fit.pearson_chi2, rows, fit.rank, method.confidence);
    Heterogeneity wald;
    wald.confidence = method.confidence;
    wald.critical = wald_critical(method.confidence);
    return wald;
}

std::pair<double, double> fieller_limits(double u, double b1, double v00, double v01, double v11,
                                         double c) {
    const double cc = c * c;
    const double A = b1 * b1 - cc * v11;
    if (!(cc * v11 / (b1 * b1) < 1.0)) return {kNaN, kNaN};
    const double B = -2.0 * (u * b1 + cc * v01);
    const double C = u * u - cc * v00;
    const double disc = B * B - 4.0 * A * C;
    if (!(disc >= 0.0)) return {kNaN, kNaN};
    const double r1 = (-B - std::sqrt(disc)) / (2.0 * A);
    const double r2 = (-B + std::sqrt(disc)) / (2.0 * A);
    return {std::min(r1, r2), std::max(r1, r2)};
}

}  // namespace tovarin
