#pragma once
// Profile-likelihood limits of a lethal concentration: the line reparametrised at log10 LCp,
// eta = F^-1(p) + b (log10 d - theta) (+ the row's replicate intercept), with the slope, the
// replicate intercepts and an estimated natural mortality C maximised at each theta; the limits
// are the thetas where the profile deviance (divided by the heterogeneity factor when Finney's
// rule applies it) reaches the squared critical value.

#include <utility>
#include <vector>

#include "engine/glm/link.h"
#include "engine/probit/dose_table.h"

namespace tovarin {

// One treatment's rows as the likelihood reads them.
struct ProfileData {
    Link link;
    std::vector<double> x, n, dead;  // log10 dose, subjects, dead (the original counts)
    enum class Natural { None, Fixed, Estimated } natural = Natural::None;
    double C = 0;                            // Fixed: the controls' rate; Estimated: its estimate
    double control_dead = 0, control_n = 0;  // Estimated: the controls in the likelihood
    // With replicate intercepts: each row's level (0 the reference, whose line theta is the
    // LCp of; k > 0 adds intercept k) and the fitted intercepts that start the search
    std::vector<int> rep;
    std::vector<double> rep_start;
};

// A treatment's profile limits of every level of its tables (log10; -inf/inf on an unbounded
// side, NaN where the search failed), formed once with its fit.
struct ProfileLimits {
    std::vector<double> lo, hi;
};

// The given rows of a cleaned table (log10dose, n, dead), without natural mortality.
ProfileData profile_rows(const DoseTable& cleaned, const std::vector<std::size_t>& rows, Link link);

// The log-likelihood maximised over the slope (and C when estimated) at theta = log10 LCp;
// `b` (and `C`) start the search and hold the maximiser afterwards. Rows without replicates.
double profile_loglik(const ProfileData& d, double p, double theta, double& b, double& C);

// Lower and upper profile limits of theta = log10 LCp from its estimate `theta_hat` with slope
// `b_hat`: where 2 (l(theta_hat) - l(theta)) / scale = critical^2. A side on which the profile
// deviance stays below that reads -inf (lower) or +inf (upper); NaN when the search fails.
std::pair<double, double> profile_limits(const ProfileData& d, double p, double theta_hat,
                                         double b_hat, double critical, double scale);

}  // namespace tovarin
