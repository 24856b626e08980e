// Parametric bootstrap limits: the binomial draws against R's dbinom, the percentile limits of
// log10 LC10, LC50 and LC90 against R's own bootstrap (fixtures/bootstrap_reference.R, 20,000
// resamples of R's generator) within the Monte Carlo error, the same limits for the same seed
// and other limits for another, and the resamples whose fit fails counted.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/probit/bootstrap_limits.h"
#include "engine/probit/probit.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

DoseTable table_of(const std::vector<double>& dose, double n, const std::vector<double>& dead) {
    std::vector<Cell> d, m, k;
    for (std::size_t i = 0; i < dose.size(); ++i) {
        d.emplace_back(dose[i]);
        m.emplace_back(n);
        k.emplace_back(dead[i]);
    }
    DoseTable df;
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", m));
    df.add_column(Column::mixed("dead", k));
    return df;
}

TreatmentResult boot_fit(const DoseTable& df, LinkKind link, int resamples, std::uint64_t seed) {
    MethodChoices m;
    m.link = link;
    m.limits = LimitsMethod::Bootstrap;
    m.boot_resamples = resamples;
    m.boot_seed = seed;
    return compute_probit_glm(df, m).results.begin()->second;
}

}  // namespace

TEST(BootstrapLimits, BinomialDrawsFollowTheBinomial) {
    const auto f = load_fixture("bootstrap_reference.json");
    const auto& pmf = f["binomial_20_0.3"];
    constexpr int draws = 200000;
    std::vector<int> count(21);
    for (int k = 0; k < draws; ++k)
        ++count[static_cast<int>(binomial_draw(20, 0.3, bootstrap_uniform(99, k, 0)))];
    for (int k = 0; k <= 20; ++k) {
        const double p = pmf[k];
        // within five standard errors of the frequency
        EXPECT_NEAR(count[k] / double(draws), p, 5 * std::sqrt(p * (1 - p) / draws) + 1e-6) << k;
    }
}

TEST(BootstrapLimits, PercentilesAgreeWithRsBootstrap) {
    const auto f = load_fixture("bootstrap_reference.json");
    const DoseTable df = table_of({1, 2, 4, 8, 16, 32}, 20, {1, 4, 9, 13, 18, 20});
    for (const auto& [name, link] :
         {std::pair{"probit", LinkKind::Probit}, std::pair{"logit", LinkKind::Logit}}) {
        SCOPED_TRACE(name);
        const TreatmentResult r = boot_fit(df, link, 8000, 12345);
        const LcTables t = lc_tables_of(r);
        const double levels[] = {0.1, 0.5, 0.9};
        for (int l = 0; l < 3; ++l) {
            const std::array<double, 3> got = pick(levels[l], t.log);
            // the quantiles' Monte Carlo error is about 0.003 in log10 dose here
            EXPECT_NEAR(got[1], f[name]["lo"][l].get<double>(), 0.015) << levels[l];
            EXPECT_NEAR(got[2], f[name]["hi"][l].get<double>(), 0.015) << levels[l];
        }
        EXPECT_EQ(r.bootstrap->failed, 0);
        EXPECT_EQ(r.LC50[1], std::pow(10.0, pick(0.5, t.log)[1]));
    }
}

TEST(BootstrapLimits, SeedDecidesTheLimitsAndFailuresAreCounted) {
    const DoseTable df = table_of({1, 2, 4, 8, 16, 32}, 20, {1, 4, 9, 13, 18, 20});
    const TreatmentResult a = boot_fit(df, LinkKind::Probit, 500, 1),
                          b = boot_fit(df, LinkKind::Probit, 500, 1),
                          c = boot_fit(df, LinkKind::Probit, 500, 2);
    EXPECT_EQ(a.bootstrap->lo, b.bootstrap->lo);
    EXPECT_EQ(a.bootstrap->hi, b.bootstrap->hi);
    EXPECT_NE(a.bootstrap->lo, c.bootstrap->lo);

    // four doses of five: many resamples kill none below and all above, and have no estimate
    const TreatmentResult s =
        boot_fit(table_of({1, 2, 4, 8}, 5, {0, 1, 3, 5}), LinkKind::Probit, 400, 3);
    EXPECT_GT(s.bootstrap->failed, 0);
    EXPECT_LT(s.bootstrap->failed, 400);
    EXPECT_NE(s.limits_note.find(std::to_string(s.bootstrap->failed) +
                                 " of 400 bootstrap resamples could not be fitted"),
              std::string::npos)
        << s.limits_note;
}
