// Probit GLM against reference fits from R 4.2.2 glm(..., binomial(link = "probit")) on
// published bioassays (Bliss 1935; Collett 1991) and small constructed designs; see
// fixtures/glm_reference.R for how the numbers were made.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/glm/glm.h"
#include "tests/engine/fixture_json.h"
#include "tests/engine/glm/reference_fit.h"

using namespace tovarin;
using tovarin::testing::expect_reference_fit;
using tovarin::testing::expect_rel;
using tovarin::testing::mat;
using tovarin::testing::vec;

namespace {

nlohmann::json load_cases() { return tovarin::testing::load_fixture("glm_reference.json"); }

std::string failure_text(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                         const std::vector<std::string>& cols, const Eigen::VectorXd& w) {
    try {
        fit_probit_glm(y, X, cols, w);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

// const + log10dose design of the given doses
Eigen::MatrixXd dose_design(const std::vector<double>& doses) {
    Eigen::MatrixXd X(doses.size(), 2);
    for (std::size_t i = 0; i < doses.size(); ++i) X.row(i) << 1.0, std::log10(doses[i]);
    return X;
}

const std::vector<std::string> kConstSlope = {"const", "log10dose"};

}  // namespace

TEST(Glm, MatchesReferenceFits) {
    const auto cases = load_cases();
    ASSERT_GE(cases.size(), 7u);
    for (const auto& c : cases) {
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        const auto cols = c["columns"].get<std::vector<std::string>>();
        const Eigen::MatrixXd X = mat(c["X"]);
        const GlmFit fit = fit_probit_glm(vec(c["y"]), X, cols, vec(c["w"]));

        EXPECT_EQ(fit.columns, cols);
        expect_reference_fit(fit, c, X);
        const Eigen::MatrixXd V = mat(c["covariance"]);
        for (Eigen::Index j = 0; j < V.rows(); ++j)
            expect_rel(fit.std_errors[j], std::sqrt(V(j, j)), 1e-6, "std error");
    }
}

TEST(Glm, WeightsScaleTheInformationNotTheEstimate) {
    // Bliss (1935) with every group 1000 times larger: same MLE, covariance / 1000.
    const auto c = load_cases()[0];
    ASSERT_EQ(c["name"], "bliss");
    const Eigen::VectorXd w = vec(c["w"]) * 1000.0;
    const GlmFit fit = fit_probit_glm(vec(c["y"]), mat(c["X"]), kConstSlope, w);
    const Eigen::VectorXd beta = vec(c["coefficients"]);
    const Eigen::MatrixXd V = mat(c["covariance"]) / 1000.0;
    for (int j = 0; j < 2; ++j) expect_rel(fit.coefficients[j], beta[j], 1e-7, "coefficient");
    for (int j = 0; j < 2; ++j) expect_rel(fit.covariance(j, j), V(j, j), 1e-6, "variance");
    EXPECT_DOUBLE_EQ(fit.df_resid, w.sum() - 2);
}

TEST(Glm, ManyRowsGiveTheGroupedFit) {
    // Bliss data expanded to one row per beetle (481 rows of 0 or 1): the same MLE as the
    // grouped table, and the residual degrees of freedom still count subjects.
    const auto c = load_cases()[0];
    const Eigen::VectorXd y = vec(c["y"]), w = vec(c["w"]);
    const Eigen::MatrixXd Xg = mat(c["X"]);
    std::vector<double> ys, xs;
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        const int n = static_cast<int>(w[i]);
        const int dead = static_cast<int>(std::lround(y[i] * w[i]));
        for (int k = 0; k < n; ++k) {
            ys.push_back(k < dead ? 1.0 : 0.0);
            xs.push_back(Xg(i, 1));
        }
    }
    Eigen::MatrixXd X(xs.size(), 2);
    Eigen::VectorXd yy(ys.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        X.row(i) << 1.0, xs[i];
        yy[i] = ys[i];
    }
    const GlmFit fit = fit_probit_glm(yy, X, kConstSlope, Eigen::VectorXd::Ones(yy.size()));
    const Eigen::VectorXd beta = vec(c["coefficients"]);
    for (int j = 0; j < 2; ++j) expect_rel(fit.coefficients[j], beta[j], 1e-7, "coefficient");
    EXPECT_DOUBLE_EQ(fit.df_resid, 479.0);
}

TEST(Glm, ZeroDesignColumnGivesExactZeroCoefficient) {
    // Every dose 1: log10dose is all zeros, the least-norm slope is exactly 0 and its variance 0.
    Eigen::MatrixXd X(3, 2);
    X << 1, 0, 1, 0, 1, 0;
    Eigen::VectorXd y(3), w(3);
    y << 0.2, 0.4, 0.3;
    w << 10, 10, 10;
    const GlmFit fit = fit_probit_glm(y, X, kConstSlope, w);
    EXPECT_EQ(fit.rank, 1);
    EXPECT_EQ(fit.coefficients[1], 0.0);
    EXPECT_EQ(fit.covariance(1, 1), 0.0);
    EXPECT_NEAR(fit.coefficients[0], norm_quantile(0.3), 1e-9);  // pooled 9 of 30
    EXPECT_DOUBLE_EQ(fit.df_resid, 29.0);
}

TEST(Glm, RejectsNonFiniteInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Eigen::MatrixXd X = dose_design({1, 2, 4});
    Eigen::VectorXd y(3), w(3);
    y << 0.1, 0.5, 0.9;
    w << 10, 10, 10;
    struct Case {
        const char* what;
        int which;  // 0 y, 1 w, 2 X
        double value;
    } cases[] = {{"y nan", 0, nan}, {"w inf", 1, inf}, {"X inf", 2, -inf}, {"X nan", 2, nan}};
    for (const auto& k : cases) {
        Eigen::VectorXd yy = y, ww = w;
        Eigen::MatrixXd XX = X;
        if (k.which == 0) yy[1] = k.value;
        if (k.which == 1) ww[1] = k.value;
        if (k.which == 2) XX(1, 1) = k.value;
        EXPECT_EQ(failure_text(yy, XX, kConstSlope, ww), GLM_NONFINITE_MESSAGE) << k.what;
    }
}

TEST(Glm, SeparatedMortalityHasNoEstimate) {
    struct Case {
        const char* what;
        std::vector<double> dose, dead;
    } cases[] = {
        {"complete", {1, 2, 4, 8}, {0, 0, 10, 10}},
        {"complete, one group each side", {1, 2}, {0, 10}},
        {"quasi-complete, one partial group at the boundary", {1, 2, 4, 8}, {0, 0, 5, 10}},
        {"decreasing with dose", {1, 2, 4, 8}, {10, 10, 0, 0}},
    };
    for (const auto& k : cases) {
        const Eigen::Index n = static_cast<Eigen::Index>(k.dose.size());
        Eigen::VectorXd y(n), w = Eigen::VectorXd::Constant(n, 10.0);
        for (Eigen::Index i = 0; i < n; ++i) y[i] = k.dead[i] / 10.0;
        const std::string msg = failure_text(y, dose_design(k.dose), kConstSlope, w);
        EXPECT_NE(msg.find("maximum likelihood estimate does not exist"), std::string::npos)
            << k.what << ": " << msg;
    }
}

TEST(Glm, OverlappingZeroAndFullGroupsStillFit) {
    // 0% and 100% groups that no dose threshold separates: the MLE is finite.
    const Eigen::MatrixXd X = dose_design({1, 2, 4, 8});
    Eigen::VectorXd y(4), w = Eigen::VectorXd::Constant(4, 10.0);
    y << 0, 1, 0, 1;
    const GlmFit fit = fit_probit_glm(y, X, kConstSlope, w);
    EXPECT_TRUE(fit.coefficients.allFinite());
    EXPECT_TRUE(std::isfinite(fit.deviance));
}
