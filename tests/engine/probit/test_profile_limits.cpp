// Profile-likelihood limits of log10 LC10, LC50 and LC90 against R
// (fixtures/profile_limits_reference.R: glm fits with the line's offset at each fixed LCx):
// three links, heterogeneous data under Finney's rule, unbounded sides, natural mortality
// estimated and fixed at the controls' rate, replicate intercepts (alone, heterogeneous and
// with natural mortality).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/probit/probit.h"
#include "engine/probit/profile_limits.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

struct Case {
    const char* name;
    LinkKind link;
    NaturalMortality natural;
    std::vector<double> dose, n, dead;
    std::vector<double> control{};   // dead, n
    std::vector<std::string> rep{};  // each row's replicate, when the table has them
};

DoseTable table_of(const Case& c) {
    std::vector<Cell> d, n, k, r;
    for (std::size_t i = 0; i < c.dose.size(); ++i) {
        d.emplace_back(c.dose[i]);
        n.emplace_back(c.n[i]);
        k.emplace_back(c.dead[i]);
        if (!c.rep.empty()) r.emplace_back(c.rep[i]);
    }
    if (!c.control.empty()) {
        d.emplace_back(0.0);
        n.emplace_back(c.control[1]);
        k.emplace_back(c.control[0]);
        if (!c.rep.empty()) r.emplace_back(c.rep[0]);
    }
    DoseTable df;
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", k));
    if (!c.rep.empty()) df.add_column(Column::mixed("replicate", r));
    return df;
}

double limit(const nlohmann::json& v, double inf) { return v.is_null() ? inf : v.get<double>(); }

}  // namespace

TEST(ProfileLimits, MatchRProfilesOfTheLine) {
    const auto f = load_fixture("profile_limits_reference.json");
    const std::vector<double> six{1, 2, 4, 8, 16, 32}, twenty(6, 20.0), ten(18, 10.0);
    std::vector<double> six3;
    std::vector<std::string> abc, two;
    for (const char* level : {"a", "b", "c"})
        for (double d : six) {
            six3.push_back(d);
            abc.push_back(level);
            two.push_back(abc.size() <= 6 ? "1" : "2");
        }
    const std::vector<double> replicated{0, 2, 4, 6, 9, 10, 1, 2, 5, 7, 8, 10, 2, 4, 7, 8, 10, 10};
    const std::vector<double> six2(six3.begin(), six3.begin() + 12), ten2(12, 10.0);
    two.resize(12);
    const std::vector<Case> cases = {
        {"probit", LinkKind::Probit, NaturalMortality::Ignore, six, twenty, {1, 4, 9, 13, 18, 20}},
        {"logit", LinkKind::Logit, NaturalMortality::Ignore, six, twenty, {1, 4, 9, 13, 18, 20}},
        {"cloglog",
         LinkKind::Cloglog,
         NaturalMortality::Ignore,
         six,
         twenty,
         {0, 2, 6, 10, 12, 16}},
        // Pearson p < 0.15: the deviance over h, Student's t squared as the target (wide
        // enough to leave sides unbounded)
        {"heterogeneous",
         LinkKind::Probit,
         NaturalMortality::Ignore,
         six,
         twenty,
         {2, 10, 5, 15, 11, 19}},
        // a slope the likelihood hardly holds: sides without a bound
        {"unbounded",
         LinkKind::Probit,
         NaturalMortality::Ignore,
         {1, 2, 4, 8},
         {20, 20, 20, 20},
         {9, 6, 12, 11}},
        {"estimate",
         LinkKind::Probit,
         NaturalMortality::Estimate,
         six,
         twenty,
         {3, 5, 9, 13, 17, 19},
         {3, 40}},
        {"abbott",
         LinkKind::Probit,
         NaturalMortality::Abbott,
         six,
         twenty,
         {3, 5, 9, 13, 17, 19},
         {3, 40}},
        // theta is the reference replicate's LCp; the slope and the other intercepts follow it
        {"replicates", LinkKind::Probit, NaturalMortality::Ignore, six3, ten, replicated, {}, abc},
        {"replicates_logit",
         LinkKind::Logit,
         NaturalMortality::Ignore,
         six3,
         ten,
         replicated,
         {},
         abc},
        {"replicates_heterogeneous",
         LinkKind::Probit,
         NaturalMortality::Ignore,
         six2,
         ten2,
         {1, 5, 2, 8, 4, 9, 0, 1, 6, 3, 9, 7},
         {},
         two},
        {"replicates_estimate",
         LinkKind::Probit,
         NaturalMortality::Estimate,
         six3,
         ten,
         replicated,
         {4, 30},
         abc},
        {"replicates_abbott",
         LinkKind::Probit,
         NaturalMortality::Abbott,
         six3,
         ten,
         replicated,
         {4, 30},
         abc},
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& want = f.at(c.name);
        MethodChoices m;
        m.link = c.link;
        m.natural = c.natural;
        m.limits = LimitsMethod::Profile;
        const ProbitRun run = compute_probit_glm(table_of(c), m);
        const TreatmentResult& r = run.results.begin()->second;
        EXPECT_EQ(r.heterogeneity.applied, want["applied"].get<bool>());
        const LcTables t = lc_tables_of(r);
        for (const auto& level : want["levels"]) {
            const double p = level["p"];
            SCOPED_TRACE(p);
            const std::array<double, 3> got = pick(p, t.log);
            const auto& w = level["log10"];
            EXPECT_NEAR(got[0], w[0].get<double>(), 1e-6);
            const double lo = limit(w[1], -inf), hi = limit(w[2], inf);
            if (std::isinf(lo)) {
                EXPECT_EQ(got[1], -inf);
                EXPECT_EQ(pick(p, t.dose)[1], 0.0);
            } else {
                EXPECT_NEAR(got[1], lo, 1e-6);
            }
            if (std::isinf(hi)) {
                EXPECT_EQ(got[2], inf);
                EXPECT_EQ(pick(p, t.dose)[2], inf);
            } else {
                EXPECT_NEAR(got[2], hi, 1e-6);
            }
        }
        // the summary's LC50 is the table's, and an unbounded side of LC50 or LC90 is said
        const std::array<double, 3> lc50 = pick(0.5, t.dose);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(r.LC50[k], lc50[k]);
        bool unbounded = false;
        for (const auto& level : want["levels"])
            if (level["p"].get<double>() >= 0.5)
                unbounded = unbounded || level["log10"][1].is_null() || level["log10"][2].is_null();
        EXPECT_EQ(r.limits_note.find("unbounded") != std::string::npos, unbounded);
    }
}

// An extra level that is one of the 35 gets the same limits as that row: the limits held with
// the fit cover the extra levels too (they once read nan, under the bootstrap as well).
TEST(ProfileLimits, ExtraLevelsHeldLikeTheTable) {
    const Case c{"budworm",
                 LinkKind::Probit,
                 NaturalMortality::Ignore,
                 {1, 2, 4, 8, 16, 32},
                 std::vector<double>(6, 20.0),
                 {1, 4, 9, 13, 18, 20}};
    for (const LimitsMethod limits : {LimitsMethod::Profile, LimitsMethod::Bootstrap}) {
        MethodChoices m;
        m.limits = limits;
        m.boot_seed = 7;
        m.boot_resamples = 200;
        m.lc_levels = {50, 10};
        const ProbitRun run = compute_probit_glm(table_of(c), m);
        const LcTables t = lc_tables_of(run.results.begin()->second);
        ASSERT_EQ(t.log.size(), 37u);
        for (const std::size_t extra : {35u, 36u}) {
            const LcRow& row = t.log[extra];
            const std::array<double, 3> same = pick(row.p, t.log);
            EXPECT_TRUE(std::isfinite(row.ci_lo) && std::isfinite(row.ci_hi));
            EXPECT_EQ(row.ci_lo, same[1]);
            EXPECT_EQ(row.ci_hi, same[2]);
        }
    }
}

// The limits held with the fit are the profile of each level as a read of the table formed it
// before they were held: the same bits, at every read.
TEST(ProfileLimits, HeldLimitsAreTheProfileOfEachLevel) {
    const Case c{"heterogeneous",
                 LinkKind::Probit,
                 NaturalMortality::Ignore,
                 {1, 2, 4, 8, 16, 32},
                 std::vector<double>(6, 20.0),
                 {2, 10, 5, 15, 11, 19}};
    MethodChoices m;
    m.limits = LimitsMethod::Profile;
    const ProbitRun run = compute_probit_glm(table_of(c), m);
    const TreatmentResult& r = run.results.begin()->second;
    ASSERT_TRUE(r.heterogeneity.applied);
    const ProfileData d = profile_rows(*r.cleaned, r.rows, r.link);
    const LcTables first = lc_tables_of(r), again = lc_tables_of(r);
    for (std::size_t i = 0; i < first.log.size(); ++i) {
        const LcRow& row = first.log[i];
        const auto [lo, hi] =
            profile_limits(d, row.p, row.value, r.b1, r.heterogeneity.critical, r.heterogeneity.h);
        EXPECT_EQ(std::memcmp(&row.ci_lo, &lo, sizeof lo), 0) << row.p;
        EXPECT_EQ(std::memcmp(&row.ci_hi, &hi, sizeof hi), 0) << row.p;
        EXPECT_EQ(std::memcmp(&again.log[i], &row, sizeof row), 0);
        EXPECT_EQ(std::memcmp(&again.dose[i], &first.dose[i], sizeof row), 0);
    }
}
