// The fit with natural mortality, P = C + (1 - C) F(b0 + b1 log10 dose) with the controls in
// the likelihood, against a direct maximisation of the same likelihood by R's optim, and at
// the bound C = 0 against R's glm (fixtures/natural_mortality_reference.R).

#include <gtest/gtest.h>

#include <cmath>

#include "engine/glm/engine_error.h"
#include "engine/probit/natural_fit.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;
using tovarin::testing::mat;
using tovarin::testing::vec;

namespace {

struct Data {
    Eigen::VectorXd y, w;
    Eigen::MatrixXd X;
    std::vector<double> control_dead, control_n;
};

Data data_of(const nlohmann::json& f) {
    const Eigen::VectorXd dose = vec(f["dose"]), n = vec(f["n"]), dead = vec(f["dead"]);
    Data d;
    d.w = n;
    d.y = dead.cwiseQuotient(n);
    d.X.resize(dose.size(), 2);
    d.X.col(0).setOnes();
    d.X.col(1) = dose.array().log10().matrix();
    if (f.contains("control_n")) {
        d.control_n = f["control_n"].get<std::vector<double>>();
        d.control_dead = f["control_dead"].get<std::vector<double>>();
    }
    return d;
}

NaturalMortalityFit fit(const Data& d, Link link = {}) {
    return fit_natural_mortality(d.y, d.X, {"const", "log10dose"}, d.w, d.control_dead, d.control_n,
                                 link);
}

void expect_rel(double got, double want, double rel, const std::string& what) {
    EXPECT_NEAR(got, want, rel * std::abs(want)) << what;
}

TEST(NaturalFit, MatchesDirectMaximisationInEveryLink) {
    const auto f = load_fixture("natural_mortality_reference.json")["estimate"];
    const Data d = data_of(f);
    for (const Link& link : Link::all()) {
        SCOPED_TRACE(link.name());
        const auto& ref = f[link.name()];
        const NaturalMortalityFit r = fit(d, link);
        const Eigen::VectorXd par = vec(ref["par"]), se = vec(ref["se"]);
        expect_rel(r.fit.coefficients[0], par[0], 1e-5, "b0");
        expect_rel(r.fit.coefficients[1], par[1], 1e-5, "b1");
        expect_rel(r.C, par[2], 1e-5, "C");
        // optimHess differentiates numerically: its standard errors are good to about 1e-5
        expect_rel(r.fit.std_errors[0], se[0], 1e-4, "se b0");
        expect_rel(r.fit.std_errors[1], se[1], 1e-4, "se b1");
        expect_rel(r.se_C, se[2], 1e-4, "se C");
        const Eigen::MatrixXd V = mat(ref["covariance"]);
        expect_rel(r.covariance(0, 2), V(0, 2), 1e-3, "cov(b0, C)");
        expect_rel(r.fit.covariance(0, 1), V(0, 1), 1e-4, "cov(b0, b1)");
        EXPECT_FALSE(r.at_zero);
        // the control rows are observations of the model: sum of n minus three parameters
        EXPECT_EQ(r.fit.df_resid, 300 + 140 - 3);
    }
}

TEST(NaturalFit, ControlsThatNeverDieCanPutTheEstimateAtZero) {
    // Collett's budworm males fit a plain probit line closely; with 100 control subjects
    // alive the likelihood is largest at C = 0, where the line is R's glm fit.
    const auto f = load_fixture("natural_mortality_reference.json")["boundary"];
    const NaturalMortalityFit r = fit(data_of(f));
    EXPECT_TRUE(r.at_zero);
    EXPECT_EQ(r.C, 0.0);
    EXPECT_TRUE(std::isnan(r.se_C));
    const Eigen::VectorXd b = vec(f["b"]), se = vec(f["se"]);
    for (int j = 0; j < 2; ++j) {
        expect_rel(r.fit.coefficients[j], b[j], 1e-7, "coefficient");
        expect_rel(r.fit.std_errors[j], se[j], 1e-5, "standard error (observed information)");
    }
    // the controls fit exactly at C = 0 and add nothing to either statistic
    expect_rel(r.fit.deviance, f["deviance"].get<double>(), 1e-7, "deviance");
    expect_rel(r.fit.pearson_chi2, f["pearson"].get<double>(), 1e-6, "pearson");
    EXPECT_EQ(r.fit.df_resid, 120 + 100 - 2);
}

TEST(NaturalFit, RefusesControlsThatAllDiedAndNonFiniteInput) {
    const auto f = load_fixture("natural_mortality_reference.json")["estimate"];
    Data d = data_of(f);
    d.control_dead = d.control_n;
    try {
        fit(d);
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("every control subject died"), std::string::npos);
    }
    d = data_of(f);
    d.y[2] = std::nan("");
    EXPECT_THROW(fit(d), EngineError);
}

}  // namespace
