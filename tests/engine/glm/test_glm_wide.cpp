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
#include "tests/engine/glm/reference_fit.h"

using namespace tovarin;
using tovarin::testing::expect_reference_fit;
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
            expect_reference_fit(fit, c, X);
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
