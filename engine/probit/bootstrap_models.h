#pragma once
// The bootstrap of a treatment's whole model: natural mortality (Abbott's fixed control rate or
// C estimated with the line) and replicate intercepts. A parametric resample draws each row's
// dead from the fitted model's own probability (the controls' at C, a treated row's at
// C + (1 - C) F(eta) with its replicate's intercept); a resample by replicates draws, at each
// dose and among the controls, that dose's rows with replacement, each row keeping its
// replicate. Every resample is fitted again by the model of the estimate, and its LCp read as
// the estimate's are, from the reference intercept and the slope. The BCa interval's
// acceleration comes from the jackknife that leaves out one subject at a time.

#include <Eigen/Dense>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/glm/link.h"
#include "engine/probit/bootstrap_limits.h"
#include "engine/session/method_choices.h"

namespace tovarin {

// The most replicate intercepts a bootstrap refits in each resample.
inline constexpr int MAX_BOOT_REPLICATES = 200;

struct BootstrapModel {
    Link link{LinkKind::Probit};
    std::vector<double> x, n, dead;  // the treated rows: log10 dose, subjects, dead
    // their design (const, log10dose, a column per replicate level after the first); empty
    // for the plain line a + b x
    Eigen::MatrixXd X;
    std::vector<std::string> columns;
    // under natural mortality: the control rows and whether C is their rate (Abbott)
    bool natural = false, fixed = false;
    std::vector<double> control_n, control_dead;
    Eigen::VectorXd beta;  // the fitted coefficients, intercept and slope first
    double C = 0;          // the fitted natural mortality
};

// A data set the model is fitted to: each treated row's source row, subjects and dead, and the
// control rows' subjects and dead.
struct BootstrapData {
    std::vector<std::size_t> row;
    std::vector<double> n, dead, control_n, control_dead;
};

// The model's own rows.
BootstrapData original_data(const BootstrapModel& m);

// Why a refit gave no line.
enum class RefitFailure { None, NotFitted, LostReplicate };

// The intercept and slope of the model fitted to `d`; none when its fit fails or a replicate
// has no row left (its intercept cannot be estimated).
std::optional<std::pair<double, double>> refit_model(const BootstrapModel& m,
                                                     const BootstrapData& d,
                                                     RefitFailure* why = nullptr);

// Whether a resample by replicates can differ from the data: some dose holds two rows or more.
bool replicates_to_draw(const BootstrapModel& m);

// The resamples' log10 LCp of every level (fractions), drawn as `by` says.
BootstrapStatistics model_resamples(const BootstrapModel& m, BootstrapBy by,
                                    const std::vector<double>& levels, int resamples,
                                    std::uint64_t seed, const std::string& label);

// The jackknife leaving out one subject: a fit without one dead and one without one survivor of
// each row (controls included) that has them, each weighted by how many such subjects it has
// (rows alike fitted once, their weights summed).
struct SubjectJackknife {
    std::vector<std::vector<double>> theta;  // per level, the log10 LCp of each fit
    std::vector<double> weight;
    int failed = 0;  // fits that failed (the acceleration then cannot be formed)
};
SubjectJackknife subject_jackknife(const BootstrapModel& m, const std::vector<double>& levels);

// The limits of a treatment's bootstrap as chosen: the resamples (the plain line's parametric
// ones on its own fast path), then percentiles or BCa; `estimate` holds each level's log10 LCp.
BootstrapLimits bootstrap_model_limits(const BootstrapModel& m, const MethodChoices& method,
                                       const std::vector<double>& levels,
                                       const std::vector<double>& estimate,
                                       const std::string& label);

}  // namespace tovarin
