#pragma once
// Parametric bootstrap limits of the lethal concentrations: each resample draws every row's
// dead from the binomial of its subjects at the fitted mortality, the line is fitted again,
// and the limits are the percentiles of the resamples' log10 LCp. The random numbers of
// resample k of a treatment come from a counter-based generator keyed by (seed, the
// treatment's label, k), so any number of threads gives the same limits.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/glm/link.h"
#include "engine/session/method_choices.h"

namespace tovarin {

struct BootstrapLimits {
    std::vector<double> lo, hi;  // log10 limits per level
    int resamples = 0;
    int failed = 0;  // resamples whose fit did not converge; left out of the percentiles
    BootstrapInterval interval = BootstrapInterval::Percentile;  // how lo and hi were read
};

// The treatment's rows (log10 dose, subjects, dead), its fitted line a + b x, the levels
// (fractions) and the interval's confidence in percent.
BootstrapLimits bootstrap_limits(const std::vector<double>& x, const std::vector<double>& n,
                                 Link link, double a, double b, const std::vector<double>& levels,
                                 int resamples, std::uint64_t seed, const std::string& label,
                                 double confidence);

// The k-th random draw of the stream of (key, resample): uniform on (0, 1).
double bootstrap_uniform(std::uint64_t key, std::uint64_t resample, std::uint64_t k);
inline constexpr double BINOMIAL_CHUNK = 500;
// A binomial draw of n (at most BINOMIAL_CHUNK) trials at probability p by inversion from one
// uniform.
double binomial_draw(double n, double p, double u);

}  // namespace tovarin
