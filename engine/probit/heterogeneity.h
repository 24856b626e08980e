#pragma once
// Fiducial limits with Finney's heterogeneity rule: the factor h = chi2 / (m - p) of a fit
// with m rows and rank p scales the covariance, and Student's t replaces the normal critical
// value, when the Pearson p-value falls below 0.15; limits of log10 LCp by Fieller's theorem.

#include <utility>

#include "engine/glm/glm.h"
#include "engine/session/method_choices.h"

namespace tovarin {

// The Pearson p-value below which the heterogeneity factor is applied.
inline constexpr double HETEROGENEITY_P = 0.15;

struct Heterogeneity {
    double h = 1.0;        // Pearson chi-square / df (1 under the Wald method)
    int df = 0;            // rows minus rank
    double p = 0;          // Pearson p-value on df
    bool applied = false;  // h scales the covariance
    double critical = WALD_Z;
    double confidence = DEFAULT_CONFIDENCE;  // the level `critical` belongs to, in percent

    double covariance_scale() const { return applied ? h : 1.0; }
};

// Finney's rule for a fit with m rows, Pearson chi-square `pearson` and the given rank, its
// critical value at `confidence` percent.
Heterogeneity finney_heterogeneity(double pearson, double rows, int rank,
                                   double confidence = DEFAULT_CONFIDENCE);
// The record of a run under its limits method and confidence level: Finney's rule for
// fiducial limits, the plain Wald record (h = 1, z = 1.96 at 95 %) otherwise.
Heterogeneity heterogeneity_for(const MethodChoices& method, const GlmFit& fit, double rows);

// Fieller limits of x = log10 LCp, the roots of (u - b1 x)^2 = c^2 (V00 + 2 x V01 + x^2 V11)
// with u = F^-1(p) - b0; NaN, NaN when c^2 V11 / b1^2 >= 1 or no real root exists.
std::pair<double, double> fieller_limits(double u, double b1, double v00, double v01, double v11,
                                         double c);

}  // namespace tovarin
