// Bootstrap limits of whole models (natural mortality fixed and estimated, replicate
// intercepts, resampling by replicates) and the BCa interval, against
// fixtures/bootstrap_models_reference.R: the BCa limits of R's own resample statistics, the
// jackknife's acceleration from R's glm fits leaving out one subject, and R's own bootstrap of
// each case within the Monte Carlo error.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "engine/probit/bootstrap_limits.h"
#include "engine/probit/bootstrap_models.h"
#include "engine/probit/probit.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Rows {
    std::vector<double> dose, n, dead;
    std::vector<std::int64_t> replicate;  // empty: no replicate column
};

DoseTable table_of(const Rows& r) {
    std::vector<Cell> d, m, k;
    for (std::size_t i = 0; i < r.dose.size(); ++i) {
        d.emplace_back(r.dose[i]);
        m.emplace_back(r.n[i]);
        k.emplace_back(r.dead[i]);
    }
    DoseTable df;
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", m));
    df.add_column(Column::mixed("dead", k));
    if (!r.replicate.empty()) df.add_column(Column::integer("replicate", r.replicate));
    return df;
}

// The data sets of the R script.
const Rows kBudworm{{1, 2, 4, 8, 16, 32}, std::vector<double>(6, 20), {1, 4, 9, 13, 18, 20}, {}};
Rows hetero(bool replicates) {
    Rows r{{}, {}, {2, 6, 8, 15, 19, 0, 3, 10, 11, 17, 4, 9, 7, 16, 20}, {}};
    for (int rep = 1; rep <= 3; ++rep)
        for (double dose : {1, 2, 4, 8, 16}) {
            r.dose.push_back(dose);
            r.n.push_back(20);
            if (replicates) r.replicate.push_back(rep);
        }
    return r;
}
const Rows kNatural{
    {0, 0, 1, 2, 4, 8, 16}, {50, 50, 25, 25, 25, 25, 25}, {5, 3, 5, 8, 13, 19, 24}, {}};

Rows twice(Rows r) {
    for (auto* v : {&r.dose, &r.n, &r.dead}) {
        const std::vector<double> once = *v;
        v->insert(v->end(), once.begin(), once.end());
    }
    return r;
}

struct Case {
    const char* name;
    Rows rows;
    NaturalMortality natural;
    LinkKind link;
};
const Case kCases[] = {
    {"budworm probit", kBudworm, NaturalMortality::Ignore, LinkKind::Probit},
    {"budworm logit", kBudworm, NaturalMortality::Ignore, LinkKind::Logit},
    {"heterogeneous rows", hetero(false), NaturalMortality::Ignore, LinkKind::Probit},
    {"replicate intercepts", hetero(true), NaturalMortality::Ignore, LinkKind::Probit},
    {"abbott", kNatural, NaturalMortality::Abbott, LinkKind::Probit},
    {"estimated C", kNatural, NaturalMortality::Estimate, LinkKind::Probit},
    {"budworm rows twice", twice(kBudworm), NaturalMortality::Ignore, LinkKind::Probit},
};

const Case& case_named(const std::string& name) {
    for (const Case& c : kCases)
        if (name == c.name) return c;
    throw std::runtime_error("no case " + name);
}

TreatmentResult boot_fit(const Case& c, BootstrapBy by, BootstrapInterval interval, int resamples,
                         std::uint64_t seed) {
    MethodChoices m;
    m.link = c.link;
    m.natural = c.natural;
    m.limits = LimitsMethod::Bootstrap;
    m.boot_by = by;
    m.boot_interval = interval;
    m.boot_resamples = resamples;
    m.boot_seed = seed;
    return compute_probit_glm(table_of(c.rows), m).results.begin()->second;
}

// The index of level p in the record's tables.
std::size_t level_index(const TreatmentResult& r, double p) {
    const LcTables t = lc_tables_of(r);
    for (std::size_t i = 0; i < t.log.size(); ++i)
        if (std::abs(t.log[i].p - p) < 1e-9) return i;
    throw std::runtime_error("no level");
}

const double kLevels[] = {0.1, 0.5, 0.9};

}  // namespace

TEST(BootstrapBca, LimitsOfRsStatisticsAsRFormsThem) {
    const auto f = load_fixture("bootstrap_models_reference.json");
    std::vector<double> stat = f["statistics"].get<std::vector<double>>();
    std::vector<double> sorted = stat;
    std::sort(sorted.begin(), sorted.end());
    for (const auto& c : f["bca"]) {
        const double est = c["estimate"], a = c["a"];
        SCOPED_TRACE(::testing::Message() << "estimate " << est << ", a " << a);
        // the statistics hold ties at the estimate: each counts half
        const double z0 = bca_bias(stat, est);
        EXPECT_NEAR(z0, c["z0"].get<double>(), 1e-12);
        const BcaInterval iv = bca_interval(sorted, z0, a, 95);
        EXPECT_NEAR(iv.lo, c["lo"].get<double>(), 1e-12);
        EXPECT_NEAR(iv.hi, c["hi"].get<double>(), 1e-12);
        EXPECT_EQ(iv.lo_side, BcaSide::Formed);
        EXPECT_EQ(iv.hi_side, BcaSide::Formed);
    }
}

TEST(BootstrapBca, SidesThatCannotBeFormedAreUnbounded) {
    const std::vector<double> sorted{0.1, 0.2, 0.3, 0.4, 0.5};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Want {
        const char* what;
        double z0, a;
        BcaSide lo, hi;
    } cases[] = {
        {"every resample above the estimate", -kInf, 0.0, BcaSide::OneSided, BcaSide::OneSided},
        {"every resample below the estimate", kInf, 0.0, BcaSide::OneSided, BcaSide::OneSided},
        {"no acceleration (a jackknife fit failed)", 0.1, nan, BcaSide::NoAcceleration,
         BcaSide::NoAcceleration},
        // 1 - a (z0 + 1.96) <= 0 on the upper side only
        {"a large acceleration", 0.0, 0.6, BcaSide::Formed, BcaSide::PastTheResamples},
        {"a large negative acceleration", 0.0, -0.6, BcaSide::PastTheResamples, BcaSide::Formed},
    };
    for (const Want& w : cases) {
        SCOPED_TRACE(w.what);
        const BcaInterval iv = bca_interval(sorted, w.z0, w.a, 95);
        EXPECT_EQ(iv.lo_side, w.lo);
        EXPECT_EQ(iv.hi_side, w.hi);
        EXPECT_EQ(iv.lo == -kInf, w.lo != BcaSide::Formed);
        EXPECT_EQ(iv.hi == kInf, w.hi != BcaSide::Formed);
        EXPECT_FALSE(std::isnan(iv.lo) || std::isnan(iv.hi));
    }
    EXPECT_TRUE(std::isnan(bca_interval({}, 0.0, 0.0, 95).lo));
    EXPECT_TRUE(std::isnan(bca_bias({}, 0.3)));
    // every leave-one-out value the same: no skewness
    EXPECT_EQ(jackknife_acceleration({0.4, 0.4, 0.4}, {2, 1, 3}), 0.0);
}

TEST(BootstrapBca, AccelerationAgainstRsJackknifeFits) {
    const auto f = load_fixture("bootstrap_models_reference.json");
    for (const auto& j : f["jackknife"]) {
        const std::string name = j["name"];
        SCOPED_TRACE(name);
        const TreatmentResult r =
            boot_fit(case_named(name), BootstrapBy::Parametric, BootstrapInterval::Bca, 20, 1);
        ASSERT_TRUE(r.bootstrap);
        const LcTables t = lc_tables_of(r);
        for (int l = 0; l < 3; ++l) {
            const std::size_t at = level_index(r, kLevels[l]);
            EXPECT_NEAR(t.log[at].value, j["estimate"][l].get<double>(), 1e-7) << kLevels[l];
            EXPECT_NEAR(r.bootstrap->acceleration[at], j["acceleration"][l].get<double>(), 1e-6)
                << kLevels[l];
        }
    }
}

TEST(BootstrapModels, LimitsAgreeWithRsBootstrap) {
    const auto f = load_fixture("bootstrap_models_reference.json");
    constexpr int ours = 8000;
    for (const auto& run : f["runs"]) {
        const std::string name = run["name"], by = run["by"];
        SCOPED_TRACE(name + " by " + by);
        const double B = run["B"];
        // five Monte Carlo standard errors of the difference: R's from its order statistics,
        // ours as large for its number of resamples
        const double widen = 5.0 * std::sqrt(1.0 + B / ours);
        for (const auto interval : {BootstrapInterval::Percentile, BootstrapInterval::Bca}) {
            const bool bca = interval == BootstrapInterval::Bca;
            const std::string key = bca ? "bca" : "pct";
            const TreatmentResult r =
                boot_fit(case_named(name), *bootstrap_by_from_name(by), interval, ours, 2026);
            ASSERT_TRUE(r.bootstrap);
            // R's share of failed resamples within five binomial standard errors
            const double p_fail = run["failed"].get<double>() / B;
            EXPECT_NEAR(r.bootstrap->failed / double(ours), p_fail,
                        5 * std::sqrt((p_fail + 1e-4) / ours) + 1e-3);
            const LcTables t = lc_tables_of(r);
            for (int l = 0; l < 3; ++l) {
                const std::size_t at = level_index(r, kLevels[l]);
                SCOPED_TRACE(::testing::Message() << key << " at " << kLevels[l]);
                EXPECT_NEAR(t.log[at].ci_lo, run[key + "_lo"][l].get<double>(),
                            widen * run["se_" + key + "_lo"][l].get<double>());
                EXPECT_NEAR(t.log[at].ci_hi, run[key + "_hi"][l].get<double>(),
                            widen * run["se_" + key + "_hi"][l].get<double>());
            }
        }
    }
}

TEST(BootstrapModels, WhatGivesNoLimitsOrAnUnboundedSideSaysWhy) {
    // by replicates: every dose of one row leaves nothing to draw
    {
        const TreatmentResult r = boot_fit(case_named("abbott"), BootstrapBy::Replicates,
                                           BootstrapInterval::Percentile, 200, 1);
        EXPECT_TRUE(std::isnan(r.LC50[1]) && std::isnan(r.LC50[2]));
        EXPECT_NE(r.limits_note.find("every dose of this treatment has one row"), std::string::npos)
            << r.limits_note;
    }
    // leaving out the one dead at dose 2 (or one survivor at dose 4) leaves one partial group at
    // the boundary: no estimate, so the BCa interval has no acceleration and reads 0 to inf
    {
        const Case c{"separating",
                     {{1, 2, 4, 8}, {5, 5, 5, 5}, {0, 1, 4, 5}, {}},
                     NaturalMortality::Ignore,
                     LinkKind::Probit};
        const TreatmentResult r =
            boot_fit(c, BootstrapBy::Parametric, BootstrapInterval::Bca, 200, 1);
        EXPECT_EQ(r.LC50[1], 0.0);
        EXPECT_EQ(r.LC50[2], kInf);
        EXPECT_NE(r.limits_note.find("the BCa interval leaves a side of some limits unbounded "
                                     "(0 or inf): 2 of the jackknife's fits failed"),
                  std::string::npos)
            << r.limits_note;
        // the percentile interval of the same resamples is formed
        const TreatmentResult p =
            boot_fit(c, BootstrapBy::Parametric, BootstrapInterval::Percentile, 200, 1);
        EXPECT_TRUE(std::isfinite(p.LC50[1]) && std::isfinite(p.LC50[2]));
    }
    // more replicate intercepts than a resample refits
    {
        Case c{"many replicates", {}, NaturalMortality::Ignore, LinkKind::Probit};
        for (int rep = 1; rep <= MAX_BOOT_REPLICATES + 1; ++rep)
            for (double dose : {1, 2, 4, 8}) {
                c.rows.dose.push_back(dose);
                c.rows.n.push_back(10);
                c.rows.dead.push_back(std::min(10.0, dose + rep % 3));
                c.rows.replicate.push_back(rep);
            }
        const TreatmentResult r =
            boot_fit(c, BootstrapBy::Parametric, BootstrapInterval::Percentile, 50, 1);
        EXPECT_TRUE(std::isnan(r.LC50[1]) && std::isnan(r.LC50[2]));
        EXPECT_NE(r.limits_note.find("bootstrap limits are given for a line of at most 200 "
                                     "replicate intercepts; this one has 201"),
                  std::string::npos)
            << r.limits_note;
    }
    // two replicates at three doses: a resample by replicates that draws one replicate's rows
    // only has no intercept for the other, and is counted
    {
        const Case c{"two replicates",
                     {{1, 4, 16, 1, 4, 16},
                      std::vector<double>(6, 20),
                      {3, 9, 17, 1, 11, 18},
                      {1, 1, 1, 2, 2, 2}},
                     NaturalMortality::Ignore,
                     LinkKind::Probit};
        const TreatmentResult r =
            boot_fit(c, BootstrapBy::Replicates, BootstrapInterval::Percentile, 2000, 1);
        const int lost = r.bootstrap->rank_deficient;
        // each replicate is lost with probability 4^-3
        EXPECT_GT(lost, 20);
        EXPECT_LT(lost, 110);
        EXPECT_GE(r.bootstrap->failed, lost);
        EXPECT_NE(
            r.limits_note.find(std::to_string(r.bootstrap->failed) +
                               " of 2000 bootstrap resamples could not be fitted (" +
                               std::to_string(lost) + " of them lost every row of a replicate)"),
            std::string::npos)
            << r.limits_note;
    }
}

TEST(BootstrapModels, TheSeedDecidesEveryMode) {
    for (const auto& [name, by] : {std::pair{"estimated C", BootstrapBy::Parametric},
                                   std::pair{"replicate intercepts", BootstrapBy::Replicates}}) {
        SCOPED_TRACE(name);
        const TreatmentResult a = boot_fit(case_named(name), by, BootstrapInterval::Bca, 300, 1),
                              b = boot_fit(case_named(name), by, BootstrapInterval::Bca, 300, 1),
                              c = boot_fit(case_named(name), by, BootstrapInterval::Bca, 300, 2);
        EXPECT_EQ(a.bootstrap->lo, b.bootstrap->lo);
        EXPECT_EQ(a.bootstrap->hi, b.bootstrap->hi);
        EXPECT_NE(a.bootstrap->lo, c.bootstrap->lo);
    }
}
