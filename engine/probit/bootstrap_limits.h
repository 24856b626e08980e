#pragma once
// Bootstrap limits of the lethal concentrations: each resample draws every row's dead from
// the binomial of its subjects at the fitted mortality (or, by replicates, each dose's rows with
// replacement, see bootstrap_models.h), the line is fitted again, and the limits are the
// percentiles of the resamples' log10 LCp, plain or bias-corrected and accelerated (BCa). The
// random numbers of resample k of a treatment come from a counter-based generator keyed by
// (seed, the treatment's label, k), so any number of threads gives the same limits.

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
    BootstrapBy by = BootstrapBy::Parametric;                    // what was resampled
    BootstrapInterval interval = BootstrapInterval::Percentile;  // how lo and hi were read
    // under BCa, per level: the bias correction z0 and the jackknife's acceleration
    std::vector<double> z0, acceleration;
    int rank_deficient = 0;  // of the failed: resamples by replicates that lost a replicate
    std::string note;        // why a side of some limits is unbounded, or why there are none
};

// The log10 LCp of every level over the resamples whose fit converged (in the order drawn),
// and the count of those that did not.
struct BootstrapStatistics {
    std::vector<std::vector<double>> theta;  // per level
    int resamples = 0, failed = 0, rank_deficient = 0;
};

// The parametric resamples of a plain line a + b x (the rows' log10 dose and subjects).
BootstrapStatistics plain_line_resamples(const std::vector<double>& x, const std::vector<double>& n,
                                         Link link, double a, double b,
                                         const std::vector<double>& levels, int resamples,
                                         std::uint64_t seed, const std::string& label);

// Percentile limits (lo, hi of every level) of the statistics, which are sorted here.
BootstrapLimits percentile_limits(BootstrapStatistics& s, double confidence);

// The BCa bias correction: Phi^-1 of the share of resamples below the estimate, ties counted
// half (+-inf when every resample lies on one side; NaN without resamples).
double bca_bias(const std::vector<double>& theta, double estimate);
// The jackknife's acceleration sum(w d^3) / (6 sum(w d^2)^1.5), d = the weighted mean less each
// leave-one-out value, w its multiplicity; 0 when every value is the same.
double jackknife_acceleration(const std::vector<double>& values,
                              const std::vector<double>& weights);
// Why a side of a BCa interval cannot be formed.
enum class BcaSide { Formed, OneSided, NoAcceleration, PastTheResamples };
struct BcaInterval {
    double lo, hi;  // -inf / +inf for a side that cannot be formed; NaN without resamples
    BcaSide lo_side = BcaSide::Formed, hi_side = BcaSide::Formed;
};
// The BCa limits from the sorted resample statistics: the percentiles
// Phi(z0 + (z0 + z) / (1 - a (z0 + z))) at z = Phi^-1((1 -+ c) / 2); a side whose denominator
// is not positive, or with z0 or a not finite, cannot be formed.
BcaInterval bca_interval(const std::vector<double>& sorted, double z0, double acceleration,
                         double confidence);
// R's quantile type 7 of sorted values (NaN when empty).
double bootstrap_quantile(const std::vector<double>& sorted, double prob);

// The generator's key of a treatment's streams.
std::uint64_t bootstrap_key(std::uint64_t seed, const std::string& label);
// The Fisher scoring fit of a + b x from the given start; false when it does not converge.
bool refit_plain_line(const std::vector<double>& x, const std::vector<double>& n,
                      const std::vector<double>& dead, Link link, double& a, double& b);
// A binomial draw of n trials (any number, in chunks of BINOMIAL_CHUNK) at probability p for
// row `row` of resample k.
double binomial_row_draw(double n, double p, std::uint64_t key, std::uint64_t k, std::uint64_t row);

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
