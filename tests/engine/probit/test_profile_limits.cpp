// Profile-likelihood limits of log10 LC10, LC50 and LC90 against R
// (fixtures/profile_limits_reference.R: glm fits with the line's offset at each fixed LCx):
// three links, heterogeneous data under Finney's rule, unbounded sides, natural mortality
// estimated and fixed at the controls' rate.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/probit/probit.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

struct Case {
    const char* name;
    LinkKind link;
    NaturalMortality natural;
    std::vector<double> dose, n, dead;
    std::vector<double> control{};  // dead, n
};

DoseTable table_of(const Case& c) {
    std::vector<Cell> d, n, k;
    for (std::size_t i = 0; i < c.dose.size(); ++i) {
        d.emplace_back(c.dose[i]);
        n.emplace_back(c.n[i]);
        k.emplace_back(c.dead[i]);
    }
    if (!c.control.empty()) {
        d.emplace_back(0.0);
        n.emplace_back(c.control[1]);
        k.emplace_back(c.control[0]);
    }
    DoseTable df;
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", k));
    return df;
}

double limit(const nlohmann::json& v, double inf) { return v.is_null() ? inf : v.get<double>(); }

}  // namespace

TEST(ProfileLimits, MatchRProfilesOfTheLine) {
    const auto f = load_fixture("profile_limits_reference.json");
    const std::vector<double> six{1, 2, 4, 8, 16, 32}, twenty(6, 20.0);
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
