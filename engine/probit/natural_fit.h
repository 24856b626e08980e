#pragma once
// Maximum-likelihood fits with natural mortality: P(dead) = C + (1 - C) F(x'beta) on the
// original counts, one C per control group. C is either estimated with the line (the group's
// control rows, P = C, in the same binomial likelihood; C limited to [0, 1)) or fixed at the
// group's observed rate (the control rows then add only a constant). Standard errors from the
// observed information.

#include <Eigen/Dense>
#include <string>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/glm/glm_sparse.h"
#include "engine/glm/link.h"

namespace tovarin {

// The control rows of one group.
struct NaturalControls {
    std::vector<double> dead, n;
    // C at the rows' observed rate (Abbott), not estimated; the rows then stay out of the
    // likelihood and of the goodness of fit
    bool fixed = false;
};

// The treated rows of a model and the control groups their mortality rises from.
struct NaturalRows {
    Eigen::VectorXd y, w;                   // proportions dead and subjects
    glm::SparseRows X;                      // design rows, columns ascending
    std::vector<int> group;                 // each row's control group; -1: none, P = F
    std::vector<NaturalControls> controls;  // the groups; all fixed or all estimated
};

struct NaturalModelFit {
    // beta with its block of the covariance; Pearson chi-square, deviance, log-likelihood (one-
    // trial form) and residual degrees of freedom over the treated rows and, when C is
    // estimated, the control rows; rank = the number of free parameters
    GlmFit fit;
    std::vector<double> C, se_C;  // per group; se_C NaN when fixed or at the bound 0
    std::vector<bool> at_zero;    // the likelihood is largest at C = 0
    Eigen::MatrixXd covariance;   // of (beta, C...), the inverse observed information; NaN
                                  // in the rows and columns of a C that is not free
};

// Throws EngineError when a group's controls all died or have no subjects, on input that is
// not finite, or when the fit does not converge.
NaturalModelFit fit_natural_model(const NaturalRows& rows, const std::vector<std::string>& columns,
                                  Link link = {});

// One treatment: its rows (proportions, design, subjects) and one control group.
struct NaturalMortalityFit {
    GlmFit fit;
    double C = 0;
    double se_C = 0;             // NaN when fixed or at the bound 0
    Eigen::MatrixXd covariance;  // of (beta, C), the inverse observed information
    bool at_zero = false;        // the likelihood is largest at C = 0
};

NaturalMortalityFit fit_natural_mortality(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                                          const std::vector<std::string>& columns,
                                          const Eigen::VectorXd& w, const NaturalControls& controls,
                                          Link link = {});
// The same with C estimated from the given control rows.
NaturalMortalityFit fit_natural_mortality(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                                          const std::vector<std::string>& columns,
                                          const Eigen::VectorXd& w,
                                          const std::vector<double>& control_dead,
                                          const std::vector<double>& control_n, Link link = {});

}  // namespace tovarin
