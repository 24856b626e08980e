#pragma once
// Joint full, parallel and common models (probit unless another link is chosen) over all
// treatments, and the likelihood-ratio tests of parallelism and equality.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/joint/joint_controls.h"
#include "engine/joint/joint_design.h"
#include "engine/probit/dose_table.h"
#include "engine/probit/heterogeneity.h"
#include "engine/session/method_choices.h"

namespace tovarin {

struct RatioResampleCache;

struct ModelFit {
    GlmFit fit;     // a sparse design's covariance is held as its factor (GlmFit::cov)
    JointDesign X;  // the design, columns named by fit.columns
    // with natural mortality: each control group's C and its standard error (NaN when fixed
    // or at the bound 0)
    std::vector<double> natural_C, natural_se_C;
};

struct LrtTest {
    int df = 0;
    double D = 0;
    double p = 0;  // NaN when df <= 0
};

struct CombinedTests {
    LrtTest parallelism;
    LrtTest equality;
};

struct CombinedFit {
    double g = 1.0;
    std::map<std::string, ModelFit> models;  // "full", "parallel", "common"; empty when reduced
    std::optional<CombinedTests> tests;      // absent in the reduced record
    std::vector<std::string> dummies_cols;
    std::vector<std::string> levels;
    Link link;                                 // of the three fits
    LimitsMethod limits = LimitsMethod::Wald;  // of the ratios' limits
    // Finney's rule on the full fit under fiducial limits (its h adjusts the tests and scales
    // the ratios' covariance); h = 1 and z = 1.96 under Wald limits
    Heterogeneity heterogeneity;
    // level -> why natural mortality left its line uncorrected while others are (control_notes)
    std::map<std::string, std::string> control_notes;
    // under bootstrap limits: the resamples and seed of the ratios' limits, the control groups
    // the models were fitted with, and the resampled fits, formed when a ratio first needs them
    int boot_resamples = 0;
    std::uint64_t boot_seed = 0;
    // the treatments' other bootstrap choices: the ratios follow BCa, their resamples are
    // parametric
    BootstrapBy boot_by = BootstrapBy::Parametric;
    BootstrapInterval boot_interval = BootstrapInterval::Percentile;
    std::shared_ptr<const LevelControls> controls;
    std::shared_ptr<RatioResampleCache> ratio_resamples;
};

std::pair<double, double> lrt(const GlmFit& fit_big, const GlmFit& fit_small, int df_diff,
                              double g = 1.0);

// `df` is the cleaned table from compute_probit_glm. With `controls`, the three models carry
// natural mortality in their likelihood, P = C + (1 - C) F(line) on the original counts, one
// C per control group (fixed or estimated as the groups say); covariances from the observed
// information. Throws EngineError on a failed fit.
CombinedFit fit_combined_models(const DoseTable& df, const std::optional<std::string>& tcol,
                                bool adjust_by_g = false, const MethodChoices& method = {},
                                const LevelControls* controls = nullptr);

}  // namespace tovarin
