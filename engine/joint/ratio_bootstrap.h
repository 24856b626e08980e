#pragma once
// Parametric bootstrap limits of the toxicity ratios (percentile or BCa). Each resample draws
// every row's dead from the binomial of its subjects at the joint model's fitted mortality
// (and, where natural mortality is estimated, each control row's at its group's C), fits that
// model again, and the limits are the percentiles of the resamples' log10 ratios. The rows
// Fieller's method gives rest on the parallel model, the delta method's on the full one (each
// level's own line). Resample k of a model draws from a counter-based stream keyed by (seed, the
// model, k), so the limits are the same on any number of threads, and the same in a
// single-reference table and in the table of all pairs.

#include <Eigen/Dense>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/joint/combined.h"

namespace tovarin {

inline constexpr const char* METHOD_BOOTSTRAP_PARALLEL = "Bootstrap (parallel)";
inline constexpr const char* METHOD_BOOTSTRAP_GENERAL = "Bootstrap (general)";

// The note of every row under resampling by replicates, which the treatments alone follow.
inline constexpr const char* RATIO_BOOTSTRAP_CHOICES_NOTE =
    "the ratios' limits are from parametric resamples of the joint model";

enum class RatioModel { Parallel, Full };

// The dead of one resample: the treated rows' in the joint rows' order, then each control
// group's rows (empty for a group whose C is fixed: its rows are not drawn); the subjects when
// they are not the table's (the jackknife leaves one out).
struct JointCounts {
    std::vector<double> dead;
    std::vector<std::vector<double>> control_dead;
    std::vector<double> n{};                       // empty: the table's
    std::vector<std::vector<double>> control_n{};  // empty: the table's
};

// The draws of resample k of a model.
JointCounts joint_resample_counts(const CombinedFit& combo, RatioModel model, std::uint64_t k);

// The model fitted again to the given counts (the design, subjects and control groups of
// `combo`); nothing when the fit fails.
std::optional<Eigen::VectorXd> refit_joint_model(const CombinedFit& combo, RatioModel model,
                                                 const JointCounts& counts);

// log10 of LCx(target) / LCx(reference) under the model's coefficients (ordered as its
// columns); the parallel model's ratio is the same at every x.
double joint_log10_ratio(const CombinedFit& combo, RatioModel model,
                         const Eigen::VectorXd& coefficients, const std::string& target,
                         const std::string& reference, double x);

struct BootstrapRatio {
    // the ratio's limits (10^ of the log10 percentiles); NaN without resamples, 0 or inf for
    // a BCa side that cannot be formed
    double lo = 0, hi = 0;
    int resamples = 0;
    int failed = 0;  // resamples whose fit failed or gave no ratio; left out of the percentiles
    // the limits note: the failed resamples, when there are any; a BCa side left unbounded and
    // why; under resampling by replicates, that the ratios' resamples are parametric all the same
    std::string note;
};

// Percentile limits of one ratio row at the confidence of `combo`'s heterogeneity record
// (R's quantile type 7); under BCa limits the percentiles at the levels Efron's bias
// correction and acceleration give, the acceleration from the jackknife over subjects. The model's
// resamples are fitted on the engine's worker threads at the first call and kept in `combo` for the
// others.
BootstrapRatio bootstrap_ratio(const CombinedFit& combo, RatioModel model,
                               const std::string& target, const std::string& reference, double x);

// The BCa acceleration of one ratio row: a = sum w u^3 / (6 (sum w u^2)^1.5) over the
// jackknife's fits, each leaving out one subject of a kind (a dead or a surviving one of a
// treated row or of an estimated group's control row; w of that kind), u the weighted mean of
// their log10 ratios less each; NaN when one of those fits fails.
double ratio_acceleration(const CombinedFit& combo, RatioModel model, const std::string& target,
                          const std::string& reference, double x);

// The resampled fits of `combo`'s models that have been formed: how many failed, over both
// models; -1 when none has been formed.
int ratio_failed_resamples(const CombinedFit& combo);

// The resampled coefficients of each model, formed once.
struct RatioResampleCache {
    std::mutex mutex;
    // per model: one entry per resample, empty when its fit failed
    std::optional<std::vector<Eigen::VectorXd>> fits[2];
    // per model, under BCa: the jackknife's fits (empty when one failed) with their weights
    std::optional<std::vector<std::pair<Eigen::VectorXd, double>>> jackknife[2];
    int failed[2] = {0, 0};
};

}  // namespace tovarin
