// Fits whose rows repeat design rows, which the fit takes as its sums per design row: the
// estimates, standard errors and the rows' own deviance, Pearson chi-square and log-likelihood
// against fixtures/design_sums_reference.R (R 4.2.2 glm on the rows as they are), in every link;
// R takes the standard errors at its last working weights, a step short of the estimate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/glm/alike_rows.h"
#include "engine/glm/glm.h"
#include "engine/glm/link.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

struct Rows {
    Eigen::VectorXd y, w;
    Eigen::MatrixXd X;
};

Rows rows_of(const Eigen::VectorXd& dose, const Eigen::VectorXd& n, const Eigen::VectorXd& dead) {
    Rows r;
    const Eigen::Index m = dose.size();
    r.y.resize(m);
    r.w = n;
    r.X.resize(m, 2);
    for (Eigen::Index i = 0; i < m; ++i) {
        r.y[i] = n[i] > 0 ? dead[i] / n[i] : 0.0;
        r.X(i, 0) = 1.0;
        r.X(i, 1) = std::log10(dose[i]);
    }
    return r;
}

}  // namespace

TEST(DesignSums, RepeatedDesignRowsAgainstR) {
    const auto f = load_fixture("design_sums_reference.json");
    const Rows r = rows_of(vec(f["dose"]), vec(f["n"]), vec(f["dead"]));
    ASSERT_EQ(f["cases"].size(), 3u);
    for (const auto& c : f["cases"]) {
        const Link link = *Link::from_name(c["link"].get<std::string>());
        SCOPED_TRACE(link.name());
        const GlmFit fit = fit_binomial_glm(r.y, r.X, {"const", "log10dose"}, r.w, link);
        for (int j = 0; j < 2; ++j) {
            expect_rel(fit.coefficients[j], c["b"][j].get<double>(), 1e-9, "coefficient");
            expect_rel(fit.std_errors[j], c["se"][j].get<double>(), 1e-7, "std error");
        }
        expect_rel(fit.deviance, c["deviance"].get<double>(), 1e-9, "deviance");
        expect_rel(fit.pearson_chi2, c["pearson"].get<double>(), 1e-9, "Pearson");
        expect_rel(fit.loglik, c["loglik"].get<double>(), 1e-9, "log-likelihood");
        EXPECT_EQ(fit.df_resid, r.w.sum() - 2);
        EXPECT_EQ(fit.rank, 2);
    }
}

// Every row given twice is the same likelihood squared: the same estimates, standard errors
// divided by sqrt(2), and twice each of the rows' statistics. 150 doses, so that the design rows
// are many more than a few.
TEST(DesignSums, RowsGivenTwiceDoubleTheStatistics) {
    const Eigen::Index k = 150;
    Eigen::VectorXd dose(k), n(k), dead(k);
    for (Eigen::Index i = 0; i < k; ++i) {
        dose[i] = 0.5 + 0.1 * static_cast<double>(i);
        n[i] = 10 + static_cast<double>(i % 7);
        const double p = 1.0 / (1.0 + std::pow(6.0 / dose[i], 2.0));
        dead[i] = std::round(n[i] * p + ((i % 3) - 1.0));
        dead[i] = std::clamp(dead[i], 0.0, n[i]);
    }
    Eigen::VectorXd dose2(2 * k), n2(2 * k), dead2(2 * k);
    dose2 << dose, dose.reverse();
    n2 << n, n.reverse();
    dead2 << dead, dead.reverse();
    const Rows once = rows_of(dose, n, dead), twice = rows_of(dose2, n2, dead2);
    for (const Link& link : Link::all()) {
        SCOPED_TRACE(link.name());
        const GlmFit a = fit_binomial_glm(once.y, once.X, {"const", "log10dose"}, once.w, link);
        const GlmFit b = fit_binomial_glm(twice.y, twice.X, {"const", "log10dose"}, twice.w, link);
        for (int j = 0; j < 2; ++j) {
            expect_rel(b.coefficients[j], a.coefficients[j], 1e-10, "coefficient");
            expect_rel(b.std_errors[j] * std::sqrt(2.0), a.std_errors[j], 1e-10, "std error");
        }
        expect_rel(b.deviance, 2 * a.deviance, 1e-10, "deviance");
        expect_rel(b.pearson_chi2, 2 * a.pearson_chi2, 1e-10, "Pearson");
        expect_rel(b.loglik, 2 * a.loglik, 1e-10, "log-likelihood");
        EXPECT_EQ(b.df_resid, 2 * once.w.sum() - 2);
    }
}

// The fixture's rows each given three times, kept once per kind with their number: the fit of
// the rows three times over (R's estimates, standard errors over sqrt(3), three times each
// statistic), in every link, and the kinds in the order they first appear.
TEST(AlikeRows, RowsKeptOncePerKindAreTheRowsFit) {
    const auto f = load_fixture("design_sums_reference.json");
    const Rows r = rows_of(vec(f["dose"]), vec(f["n"]), vec(f["dead"]));
    glm::AlikeRowsBuilder builder(2);
    for (int pass = 0; pass < 3; ++pass)
        for (Eigen::Index i = 0; i < r.y.size(); ++i) {
            // the second pass backwards, so that kinds are met out of their first order
            const Eigen::Index k = pass == 1 ? r.y.size() - 1 - i : i;
            const double x[2] = {r.X(k, 0), r.X(k, 1)};
            builder.add(x, r.y[k], r.w[k]);
        }
    const glm::AlikeRows kinds = builder.take();
    ASSERT_EQ(kinds.X.rows(), r.y.size());
    EXPECT_EQ(kinds.X, r.X);
    EXPECT_EQ(kinds.y, r.y);
    EXPECT_EQ(kinds.w, r.w);
    EXPECT_TRUE((kinds.count.array() == 3.0).all());
    for (const auto& c : f["cases"]) {
        const Link link = *Link::from_name(c["link"].get<std::string>());
        SCOPED_TRACE(link.name());
        const GlmFit fit = fit_binomial_glm(kinds, {"const", "log10dose"}, link);
        for (int j = 0; j < 2; ++j) {
            expect_rel(fit.coefficients[j], c["b"][j].get<double>(), 1e-9, "coefficient");
            expect_rel(fit.std_errors[j] * std::sqrt(3.0), c["se"][j].get<double>(), 1e-7,
                       "std error");
        }
        expect_rel(fit.deviance, 3 * c["deviance"].get<double>(), 1e-9, "deviance");
        expect_rel(fit.pearson_chi2, 3 * c["pearson"].get<double>(), 1e-9, "Pearson");
        expect_rel(fit.loglik, 3 * c["loglik"].get<double>(), 1e-9, "log-likelihood");
        EXPECT_EQ(fit.df_resid, 3 * r.w.sum() - 2);
        EXPECT_EQ(fit.rank, 2);
    }
}
