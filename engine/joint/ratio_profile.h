#pragma once
// Profile-likelihood limits of a toxicity ratio LC(target) / LC(reference) under the joint model
// the ratio rests on. Parallel model: delta = log10 LC(t) - log10 LC(r) = -(alpha_t -
// alpha_r) / beta, and at a fixed delta the target's rows are the reference's at log10 dose -
// delta, so the constrained model is the parallel fit with the two levels merged; the common
// slope, every intercept and an estimated natural mortality are maximised. Full model:
// D = L(t) - L(r) at one LCx, each level's own line; the levels' likelihoods are apart, so the
// profile at D is the largest over L of the two lines' profiles at L and L + D. Finney's rule of
// the fiducial choice on the full fit: with h applied the deviance is divided by h and the
// target is Student's t squared (the F(1, m - p) quantile).

#include <string>

#include "engine/joint/combined.h"

namespace tovarin {

inline constexpr const char* METHOD_PROFILE_PARALLEL = "Profile (parallel)";
inline constexpr const char* METHOD_PROFILE_GENERAL = "Profile (general)";

// Limits of the ratio (0 or inf on an unbounded side, NaN where none is formed) and why they
// are missing or unbounded (empty when nothing needs saying).
struct RatioProfileLimits {
    double lo, hi;
    std::string note;
};

// Under the parallel model, the same at every LCx.
RatioProfileLimits parallel_ratio_profile(const CombinedFit& combo, const std::string& target,
                                          const std::string& reference);
// Under the full model at the mortality level `lcx` (a fraction).
RatioProfileLimits general_ratio_profile(const CombinedFit& combo, const std::string& target,
                                         const std::string& reference, double lcx);

}  // namespace tovarin
