// Logit and complementary log-log links, and fiducial limits with Finney's heterogeneity rule,
// per treatment and in the joint models and ratios, against fixtures/link_reference.R (R 4.2.2
// glm; Finney's rule, Fieller and delta limits formed there in closed forms of their own),
// replicate designs included.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

constexpr double kRel = 1e-6;

const nlohmann::json& reference() {
    static const nlohmann::json j = load_fixture("link_reference.json");
    return j;
}

MethodChoices choices(const nlohmann::json& c) {
    MethodChoices m;
    m.link = *Link::from_name(c.at("link").get<std::string>());
    m.limits = *limits_from_name(c.at("limits").get<std::string>());
    return m;
}

// Relative agreement; null in the fixture is NaN.
void expect_value(double got, const nlohmann::json& want, const std::string& what) {
    const double w = number(want);
    if (std::isnan(w)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
        return;
    }
    EXPECT_NEAR(got, w, kRel * std::abs(w)) << what;
}

void expect_triple(const std::array<double, 3>& got, const nlohmann::json& want,
                   const std::string& what) {
    for (int i = 0; i < 3; ++i) expect_value(got[i], want.at(i), what + " " + std::to_string(i));
}

DoseTable one_treatment(const nlohmann::json& c) {
    DoseTable t;
    t.add_column(Column::real("dose", c.at("dose").get<std::vector<double>>()));
    t.add_column(Column::real("n", c.at("n").get<std::vector<double>>()));
    t.add_column(Column::real("dead", c.at("dead").get<std::vector<double>>()));
    if (c.contains("replicate"))
        t.add_column(Column::real("replicate", c.at("replicate").get<std::vector<double>>()));
    return t;
}

}  // namespace

TEST(Links, NamesOfTheThreeModels) {
    struct Case {
        LinkKind kind;
        const char *name, *label, *distribution;
    };
    const Case cases[] = {{LinkKind::Probit, "probit", "Probit", "Normal"},
                          {LinkKind::Logit, "logit", "Logit", "Logistic"},
                          {LinkKind::Cloglog, "cloglog", "Complementary log-log", "Gompertz"}};
    for (const Case& c : cases) {
        const Link l(c.kind);
        EXPECT_STREQ(l.name(), c.name);
        EXPECT_STREQ(l.label(), c.label);
        EXPECT_STREQ(l.distribution(), c.distribution);
        EXPECT_EQ(Link::from_name(c.name), l);
        EXPECT_EQ(Link::from_name(c.label), l);
    }
    EXPECT_FALSE(Link::from_name("weibull"));
    EXPECT_TRUE(MethodChoices{}.is_default());
}

TEST(Links, DistributionFunctionsAgainstR) {
    // R: plogis, dlogis, qlogis; -expm1(-exp(e)), exp(e - exp(e)), log(-log1p(-p))
    struct Case {
        LinkKind kind;
        double eta, cdf, density, p, quantile;
    };
    const Case cases[] = {
        {LinkKind::Logit, -2.5, 0.075858180021243546, 0.070103716545108177, 0.01,
         -4.5951198501345898},
        {LinkKind::Logit, 30, 0.99999999999990652, 9.3576229688384254e-14, 0.99,
         4.5951198501345889},
        {LinkKind::Cloglog, -2.5, 0.07880634482448419, 0.075616179917426515, 0.01,
         -4.6001492267765798},
        {LinkKind::Cloglog, 1.5, 0.98868571361954039, 0.050707113609980731, 0.99,
         1.5271796258079009},
    };
    for (const Case& c : cases) {
        const Link l(c.kind);
        EXPECT_NEAR(l.cdf(c.eta), c.cdf, 1e-15 * c.cdf) << l.name();
        EXPECT_NEAR(l.density(c.eta), c.density, 1e-13 * c.density) << l.name();
        EXPECT_NEAR(l.quantile(c.p), c.quantile, 1e-14 * std::abs(c.quantile)) << l.name();
        EXPECT_NEAR(l.cdf(l.quantile(c.p)), c.p, 1e-15);
    }
}

TEST(Links, PerTreatmentFitsAgainstR) {
    ASSERT_EQ(reference().at("cases").size(), 26u);
    for (const auto& c : reference().at("cases")) {
        const MethodChoices m = choices(c);
        SCOPED_TRACE(c.at("name").get<std::string>() + " " + m.link.name() + " " +
                     limits_name(m.limits));
        const ProbitRun run = compute_probit_glm(one_treatment(c), m);
        ASSERT_EQ(run.results.size(), 1u);
        const TreatmentResult& r = run.results.begin()->second;
        EXPECT_EQ(r.distribution, m.link.distribution());
        for (int i = 0; i < 2; ++i) {
            const ParamRow& p = r.params_table[static_cast<std::size_t>(i)];
            expect_value(p.estimate, c.at("b").at(i), "estimate");
            expect_value(p.std_error, c.at("se").at(i), "std error");
            expect_value(p.low, c.at("low").at(i), "95% low");
            expect_value(p.high, c.at("high").at(i), "95% high");
            expect_value(p.chi_square, c.at("wald").at(i), "Wald chi-square");
        }
        expect_value(r.pearson_chi2, c.at("pearson"), "Pearson");
        expect_value(r.lr_stat, c.at("deviance"), "deviance");
        expect_value(r.loglik, c.at("loglik"), "log-likelihood");
        EXPECT_EQ(r.gof_df, c.at("gof_df").get<int>());
        expect_value(r.gof_p_pearson, c.at("p_pearson"), "Pearson p");
        expect_value(r.gof_p_lr, c.at("p_lr"), "LR p");
        EXPECT_EQ(r.heterogeneity.applied, c.at("applied").get<bool>());
        expect_value(r.heterogeneity.critical, c.at("critical"), "critical value");
        if (m.limits == LimitsMethod::Fiducial) {
            expect_value(r.heterogeneity.h, c.at("h"), "h");
            EXPECT_EQ(r.heterogeneity.df, c.at("h_df").get<int>());
        }
        expect_triple(r.LC50, c.at("LC50"), "LC50");
        expect_triple(r.LC90, c.at("LC90"), "LC90");
        const LcTable dose = lc_tables_of(r).dose;
        expect_triple({dose[0].value, dose[0].ci_lo, dose[0].ci_hi}, c.at("LC01"), "LC01");
    }
}

TEST(Links, JointModelsAndRatiosAgainstR) {
    ASSERT_EQ(reference().at("joint").size(), 12u);
    for (const auto& j : reference().at("joint")) {
        const MethodChoices m = choices(j);
        SCOPED_TRACE(j.at("name").get<std::string>() + " " + m.link.name() + " " +
                     limits_name(m.limits));
        CombinedFit c = fit_combined_models(fixture_table(j), std::string("treatment"), true, m);
        ASSERT_TRUE(c.tests);
        expect_value(c.tests->parallelism.D, j.at("parallelism").at(0), "parallelism D");
        expect_value(c.tests->parallelism.p, j.at("parallelism").at(1), "parallelism p");
        expect_value(c.tests->equality.D, j.at("equality").at(0), "equality D");
        expect_value(c.tests->equality.p, j.at("equality").at(1), "equality p");
        expect_value(c.heterogeneity.critical, j.at("critical"), "critical value");
        const std::string ref = c.levels.front(), target = c.levels.back();
        // both methods, whatever the test decided
        for (double p : {0.5, 0.01}) {
            c.tests->parallelism.p = p;
            const RatioTable t = ratios_table(std::string("treatment"), &c, {0.5, 0.9}, ref);
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(t[0].target, target);
            for (std::size_t i = 0; i < 2; ++i) {
                const nlohmann::json& want =
                    p > 0.05 ? j.at("fieller") : j.at(i == 0 ? "delta50" : "delta90");
                expect_triple({t[i].ratio, t[i].ci_lo, t[i].ci_hi}, want,
                              p > 0.05 ? "Fieller" : "delta");
            }
        }
    }
}
