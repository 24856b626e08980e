#pragma once
// A probit fit held against one of R's reference cases (fixtures/glm_reference.R and
// fixtures/glm_sparse_reference.R): every figure the case records.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/glm/distributions.h"
#include "engine/glm/glm.h"
#include "tests/engine/fixture_json.h"

namespace tovarin::testing {

// Rank, residual degrees of freedom, coefficients, covariance, fitted probabilities on the
// design X, deviance, Pearson chi-square and log-likelihood.
inline void expect_reference_fit(const GlmFit& fit, const nlohmann::json& c,
                                 const Eigen::MatrixXd& X) {
    const auto cols = c["columns"].get<std::vector<std::string>>();
    EXPECT_EQ(fit.rank, c["rank"].get<int>());
    EXPECT_DOUBLE_EQ(fit.df_resid, c["df_resid"].get<double>());
    const Eigen::VectorXd beta = vec(c["coefficients"]);
    ASSERT_EQ(fit.coefficients.size(), beta.size());
    for (Eigen::Index j = 0; j < beta.size(); ++j)
        expect_rel(fit.coefficients[j], beta[j], 1e-7, "coefficient " + cols[j]);
    const Eigen::MatrixXd V = mat(c["covariance"]);
    ASSERT_EQ(fit.covariance_matrix().rows(), V.rows());
    for (Eigen::Index r = 0; r < V.rows(); ++r)
        for (Eigen::Index k = 0; k < V.cols(); ++k)
            expect_rel(fit.cov(static_cast<int>(r), static_cast<int>(k)), V(r, k), 1e-6,
                       "covariance " + cols[r] + ", " + cols[k]);
    const Eigen::VectorXd mu = vec(c["fitted"]);
    const Eigen::VectorXd eta = X * fit.coefficients;
    for (Eigen::Index i = 0; i < mu.size(); ++i)
        EXPECT_NEAR(norm_cdf(eta[i]), mu[i], 1e-8) << "fitted " << i;
    expect_rel(fit.deviance, c["deviance"].get<double>(), 1e-7, "deviance");
    expect_rel(fit.pearson_chi2, c["pearson_chi2"].get<double>(), 1e-7, "pearson");
    expect_rel(fit.loglik, c["loglik"].get<double>(), 1e-9, "loglik");
}

}  // namespace tovarin::testing
