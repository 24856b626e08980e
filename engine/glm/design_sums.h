#pragma once
// The rows of a fit summed per distinct design row. The binomial likelihood depends on the rows
// only through each design row's subjects and deaths, so a fit on the sums has the rows'
// estimates and information at a cost that no longer grows with the rows; only the deviance
// (by a constant: the rows' saturated model), the Pearson chi-square and the log-likelihood are
// the rows' own, and those take one pass over the rows at the estimate.

#include <Eigen/Dense>

#include "engine/glm/glm.h"
#include "engine/glm/glm_chunked.h"
#include "engine/glm/link_kernels.h"

namespace tovarin::glm {

struct DesignSums {
    Eigen::MatrixXd X;     // the distinct design rows, in the order they first appear
    Eigen::VectorXd y, w;  // each one's proportion dead (its row's own when it is alone) and n
    // the rows' deviance minus the sums' deviance, at any coefficients
    double deviance_offset = 0;
    bool merged = false;  // some rows share a design row
};

// Rows are the same design row when their entries are the same doubles, bit for bit.
DesignSums sum_by_design_row(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                             const Eigen::VectorXd& w);

// The Pearson chi-square and the log-likelihood over the rows at the coefficients beta, with
// each row's linear predictor summed in the order the fit sums it.
template <class L>
void row_statistics(const Eigen::VectorXd& y, const Eigen::MatrixXd& X, const Eigen::VectorXd& w,
                    const Eigen::VectorXd& beta, GlmFit& fit) {
    double pearson = 0, loglik = 0;
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        if (w[i] == 0) continue;
        double eta = 0.0;
        for (Eigen::Index j = 0; j < X.cols(); ++j) eta += X(i, j) * beta[j];
        double row_pearson, row_loglik;
        fit_shares(y[i], w[i], L::at(eta), row_pearson, row_loglik);
        pearson += row_pearson;
        loglik += row_loglik;
    }
    fit.pearson_chi2 = pearson;
    fit.loglik = loglik;
}

}  // namespace tovarin::glm
