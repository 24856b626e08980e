// Probit GLM on wide designs: joint-model dummies and interactions, many replicate indicators
// (read as lists of non-zero entries), aliased ones among them, and one wide design without
// zeros. Reference fits from R 4.2.2 glm(..., binomial(link = "probit")); see
// fixtures/glm_sparse_reference.R.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/glm/distributions.h"
#include "engine/glm/glm.h"
#include "engine/glm/glm_sparse.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::mat;
using tovarin::testing::vec;

namespace {

nlohmann::json load_cases() { return tovarin::testing::load_fixture("glm_sparse_reference.json"); }

}  // namespace

TEST(GlmWide, MatchesReferenceFits) {
    const auto cases = load_cases();
    ASSERT_EQ(cases.size(), 6u);
    for (const auto& c : cases) {
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        const auto cols = c["columns"].get<std::vector<std::string>>();
        const Eigen::MatrixXd X = mat(c["X"]);
        // every case but the one without zeros goes through the lists of non-zero entries
        EXPECT_EQ(glm::sparse_rows_of(X, 8).has_value(), name != "dense_nine");

        // the dense design, and its row lists handed over directly (covariance kept as the
        // factor of the information unless the design is rank-deficient)
        std::vector<GlmFit> fits{fit_probit_glm(vec(c["y"]), X, cols, vec(c["w"]))};
        const auto rows = glm::sparse_rows_of(X, 8);
        if (rows) fits.push_back(fit_probit_glm(vec(c["y"]), *rows, cols, vec(c["w"])));
        for (const GlmFit& fit : fits) {
            SCOPED_TRACE(&fit == &fits[0] ? "dense design" : "row lists");
            EXPECT_EQ(fit.covariance_factor != nullptr,
                      &fit != &fits[0] && fit.rank == static_cast<int>(cols.size()));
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
    }
}

TEST(GlmWide, RowListsKeepEveryNonZeroEntryInOrder) {
    // 3 rows x 9 columns, 7 non-zero entries (at most a third): read as lists
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(3, 9);
    X(0, 0) = 1;
    X(0, 8) = -2.5;
    X(1, 0) = 1;
    X(1, 3) = 0.25;
    X(2, 0) = 1;
    X(2, 3) = 4;
    X(2, 7) = 1e-300;
    const auto rows = glm::sparse_rows_of(X, 8);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->start, (std::vector<std::size_t>{0, 2, 4, 7}));
    EXPECT_EQ(rows->col, (std::vector<int>{0, 8, 0, 3, 0, 3, 7}));
    EXPECT_EQ(rows->val, (std::vector<double>{1, -2.5, 1, 0.25, 1, 4, 1e-300}));
    Eigen::VectorXd beta = Eigen::VectorXd::LinSpaced(9, 1, 9), eta;
    glm::multiply(*rows, beta, eta);
    EXPECT_EQ(eta, Eigen::VectorXd(X * beta));

    // ten entries are more than a third; eight columns are too few
    X(1, 5) = 1;
    X(2, 5) = 1;
    X(2, 6) = 1;
    EXPECT_FALSE(glm::sparse_rows_of(X, 8).has_value());
    EXPECT_FALSE(glm::sparse_rows_of(Eigen::MatrixXd::Identity(8, 8), 8).has_value());
}
