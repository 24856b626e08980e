// Profile-likelihood limits of toxicity ratios against R
// (fixtures/ratio_profile_reference.R: glm fits of the parallel model with the target merged
// into the reference at each fixed log10 ratio, and of each level's own line with the offset at
// fixed LCx for the full model): three links, Finney's rule, unbounded sides, another
// confidence level, natural mortality fixed at each group's rate and estimated (shared by the
// parallel model's levels, each level's own for the full model's).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/joint/ratio_profile.h"
#include "engine/joint/ratios.h"
#include "engine/session/analysis_session.h"
#include "engine/session/result_texts.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

struct Set {
    std::vector<double> dead;  // A, B, C at doses 1, 2, 4, 8, 16
    double n = 20;
};

struct Case {
    const char* name;
    Set set;
    const char* reference;
    const char* lcx = "50, 90";
    LinkKind link = LinkKind::Probit;
    NaturalMortality natural = NaturalMortality::Ignore;
    double confidence = 95;
    // control rows (label, dead, n): each treatment's own, or one shared group
    std::vector<std::tuple<const char*, double, double>> controls{};
};

DoseTable table_of(const Case& c) {
    std::vector<Cell> tr, dose, n, dead;
    const double doses[] = {1, 2, 4, 8, 16};
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 5; ++i) {
            tr.emplace_back(std::string(1, static_cast<char>('A' + t)));
            dose.emplace_back(doses[i]);
            n.emplace_back(c.set.n);
            dead.emplace_back(c.set.dead[5 * t + i]);
        }
    for (const auto& [label, k, m] : c.controls) {
        tr.emplace_back(std::string(label));
        dose.emplace_back(0.0);
        n.emplace_back(m);
        dead.emplace_back(k);
    }
    DoseTable df;
    df.add_column(Column::mixed("treatment", tr));
    df.add_column(Column::mixed("dose", dose));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", dead));
    return df;
}

}  // namespace

TEST(RatioProfile, MatchesRProfilesOfTheJointModels) {
    const auto f = load_fixture("ratio_profile_reference.json");
    const Set parallel_set{{1, 5, 10, 15, 19, 3, 8, 14, 18, 20, 0, 2, 6, 11, 16}};
    const Set general_set{{1, 5, 10, 15, 19, 6, 8, 10, 11, 13, 0, 1, 5, 14, 20}};
    const Set scattered_set{{2, 9, 6, 15, 17, 5, 6, 15, 12, 20, 0, 4, 3, 11, 14}};
    const Set flat_set{{4, 5, 5, 6, 5, 5, 4, 6, 5, 6, 4, 5, 6, 5, 6}, 10};
    const Set steep_set{{1, 5, 10, 15, 19, 0, 1, 5, 14, 20, 4, 7, 10, 12, 15}};
    const Set flat_b_set{{2, 6, 9, 14, 18, 9, 11, 10, 10, 12, 1, 4, 9, 13, 17}};
    const std::vector<std::tuple<const char*, double, double>> own = {
        {"A", 3, 40}, {"B", 5, 40}, {"C", 2, 40}};
    const std::vector<Case> cases = {
        {"parallel", parallel_set, "A"},
        {"parallel_logit", parallel_set, "B", "50, 90", LinkKind::Logit},
        {"general", general_set, "A"},
        {"general_cloglog", general_set, "C", "10, 50", LinkKind::Cloglog},
        // Pearson p < 0.15 on the full fit: the deviance over h, Student's t squared
        {"heterogeneous", scattered_set, "A"},
        {"unbounded_parallel", flat_set, "A"},
        {"unbounded_general", flat_b_set, "A"},
        {"confidence_90", parallel_set, "A", "50, 90", LinkKind::Probit, NaturalMortality::Ignore,
         90},
        {"abbott_parallel", parallel_set, "A", "50, 90", LinkKind::Probit, NaturalMortality::Abbott,
         95, own},
        {"abbott_general", general_set, "A", "50, 90", LinkKind::Probit, NaturalMortality::Abbott,
         95, own},
        {"estimate_parallel",
         parallel_set,
         "A",
         "50, 90",
         LinkKind::Probit,
         NaturalMortality::Estimate,
         95,
         {{"control", 4, 40}}},
        // each level's own controls estimated: the lines stay apart, each with its own C
        {"estimate_general", steep_set, "A", "50", LinkKind::Probit, NaturalMortality::Estimate, 95,
         own},
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& want = f.at(c.name);
        MethodChoices m;
        m.link = c.link;
        m.natural = c.natural;
        m.limits = LimitsMethod::Profile;
        m.confidence = c.confidence;
        AnalysisSession s;
        ASSERT_FALSE(s.run_analysis(table_of(c), m));
        s.compute_comparisons(true);
        const RatioTable& t = s.compute_ratios(c.lcx, c.reference);
        const bool parallel = want["parallel"].get<bool>();
        ASSERT_EQ(t.size(), want["ratios"].size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            const RatioRow& row = t[i];
            const auto& w = want["ratios"][i];
            SCOPED_TRACE(row.target + " LC" + std::to_string(row.lcx));
            EXPECT_EQ(row.target, w["target"].get<std::string>());
            EXPECT_EQ(row.lcx, std::llround(100 * w["lcx"].get<double>()));
            EXPECT_EQ(row.method, parallel ? METHOD_PROFILE_PARALLEL : METHOD_PROFILE_GENERAL);
            EXPECT_EQ(row.note, parallel ? NOTE_FIELLER : NOTE_DELTA);
            const auto& v = w["log10"];
            EXPECT_NEAR(std::log10(row.ratio), v[0].get<double>(), 1e-6);
            bool unbounded = false;
            if (v[1].is_null()) {
                EXPECT_EQ(row.ci_lo, 0.0);
                unbounded = true;
            } else {
                EXPECT_NEAR(std::log10(row.ci_lo), v[1].get<double>(), 1e-6);
            }
            if (v[2].is_null()) {
                EXPECT_EQ(row.ci_hi, inf);
                unbounded = true;
            } else {
                EXPECT_NEAR(std::log10(row.ci_hi), v[2].get<double>(), 1e-6);
            }
            EXPECT_EQ(row.limits_note.find("unbounded") != std::string::npos, unbounded)
                << row.limits_note;
            // the CI column reads an unbounded side as 0 or inf, not NA
            const std::string ci = ratio_row(row)[4];
            EXPECT_EQ(ci.find("NA"), std::string::npos) << ci;
            if (v[1].is_null()) {
                EXPECT_EQ(ci.rfind("0\u2013", 0), 0u) << ci;
            }
            if (v[2].is_null()) {
                EXPECT_EQ(ci.substr(ci.size() - 3), "inf") << ci;
            }
        }
    }
}

// A natural mortality estimated from shared controls ties the separate lines its group serves:
// their ratios get no profile limits, and say why; under Wald limits the texts stay the
// default's.
TEST(RatioProfile, SeparateLinesWithAnEstimatedControlRateAndTheDefaultTexts) {
    const Case c{"general",
                 {{1, 5, 10, 15, 19, 6, 8, 10, 11, 13, 0, 1, 5, 14, 20}},
                 "A",
                 "50",
                 LinkKind::Probit,
                 NaturalMortality::Estimate,
                 95,
                 {{"control", 4, 40}}};
    for (const LimitsMethod limits : {LimitsMethod::Profile, LimitsMethod::Wald}) {
        MethodChoices m;
        m.natural = c.natural;
        m.limits = limits;
        AnalysisSession s;
        ASSERT_FALSE(s.run_analysis(table_of(c), m));
        s.compute_comparisons(true);
        const RatioTable& t = s.compute_ratios(c.lcx, c.reference);
        ASSERT_EQ(t.size(), 2u);
        for (const RatioRow& row : t) {
            if (limits == LimitsMethod::Wald) {
                EXPECT_EQ(row.method, METHOD_DELTA);
                EXPECT_TRUE(std::isfinite(row.ci_lo) && std::isfinite(row.ci_hi));
                continue;
            }
            EXPECT_EQ(row.method, METHOD_PROFILE_GENERAL);
            EXPECT_TRUE(std::isnan(row.ci_lo) && std::isnan(row.ci_hi));
            EXPECT_EQ(row.limits_note,
                      "profile limits of a ratio of separate lines are not formed with a natural "
                      "mortality estimated from controls shared with other treatments");
            EXPECT_TRUE(std::isfinite(row.ratio));
        }
    }
}
