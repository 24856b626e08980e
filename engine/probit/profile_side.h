#pragma once
// The side search of a profile-likelihood interval, shared by the limits of a line and of a
// ratio: `excess(theta)` is the profile deviance at theta minus its target (NaN when it cannot
// be formed), below 0 inside the set; each call may start from where the last one ended. From
// `start` (the estimate) outwards in steps doubling from 0.05 up to beyond `far`, then
// bisection; sign -1 gives the lower side, +1 the upper, -inf/inf when unbounded.

#include <cmath>
#include <limits>

namespace tovarin {

template <class Excess>
double profile_side(double start, double sign, double far, Excess&& excess) {
    double inner = start, outer = start;
    // steps doubling from 0.05 up to beyond `far`, each from the estimate
    for (double step = 0.05;; step *= 2) {
        outer = start + sign * step;
        const double e = excess(outer);
        if (std::isnan(e)) return std::numeric_limits<double>::quiet_NaN();
        if (e >= 0) break;
        if (step > far) return sign * std::numeric_limits<double>::infinity();
        inner = outer;
    }
    // bisection between the last point inside and the first outside
    for (int k = 0; k < 200 && std::abs(outer - inner) > 1e-12 * (1.0 + std::abs(inner)); ++k) {
        const double mid = 0.5 * (inner + outer);
        const double em = excess(mid);
        if (std::isnan(em)) return std::numeric_limits<double>::quiet_NaN();
        if (em < 0) {
            inner = mid;
        } else {
            outer = mid;
        }
    }
    return 0.5 * (inner + outer);
}

}  // namespace tovarin
