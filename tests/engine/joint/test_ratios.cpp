// Toxicity ratios by Fieller's theorem and by the delta method. Expected limits come from
// fixtures/combined_ratios_reference.R (hand-made fits; polyroot and numerical gradients)
// and fixtures/combined_reference.R (R's own joint fits of real data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/glm/engine_error.h"
#include "engine/joint/ratios.h"
#include "engine/probit/limits_notes.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using tovarin::testing::fixture_fit;
using tovarin::testing::fixture_table;
using tovarin::testing::load_fixture;
using tovarin::testing::number;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::optional<std::string> kTcol = std::string("treatment");

void expect_close(double actual, double expected, double rel, const char* what) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    } else {
        EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
    }
}

void expect_ratio(const RatioRow& row, const nlohmann::json& expected, double rel) {
    expect_close(row.ratio, number(expected.at(0)), rel, "ratio");
    expect_close(row.ci_lo, number(expected.at(1)), rel, "lower limit");
    expect_close(row.ci_hi, number(expected.at(2)), rel, "upper limit");
}

// A comparison of levels A, B, C holding hand-made parallel and full fits.
CombinedFit handmade(const GlmFit& parallel, const GlmFit& full, double p_parallel) {
    CombinedFit c;
    c.levels = {"A", "B", "C"};
    c.dummies_cols = {"tr_B", "tr_C"};
    c.models["parallel"].fit = parallel;
    c.models["full"].fit = full;
    c.tests = CombinedTests{};
    c.tests->parallelism.p = p_parallel;
    return c;
}

const nlohmann::json& handmade_fixture() {
    static const nlohmann::json f = load_fixture("combined_ratios_handmade.json");
    return f;
}

TEST(RatioTexts, MethodAndNoteAreExact) {
    EXPECT_STREQ(METHOD_FIELLER, "Fieller (parallel)");
    EXPECT_STREQ(METHOD_DELTA, "Delta (general)");
    EXPECT_STREQ(NOTE_FIELLER,
                 "Parallelism accepted (p\xE2\x89\xA5"
                 "0.05)");
    EXPECT_STREQ(NOTE_DELTA, "Slopes unequal \xE2\x80\x94 ratio depends on LCx");
}

TEST(Fieller, HandMadeFitsAgainstPolyroot) {
    const GlmFit unused_full = fixture_fit(handmade_fixture().at("delta").at(0).at("fit"));
    for (const auto& cs : handmade_fixture().at("fieller")) {
        SCOPED_TRACE(cs.at("name").get<std::string>());
        // p exactly 0.05 still counts as parallel
        const CombinedFit c = handmade(fixture_fit(cs.at("fit")), unused_full, 0.05);
        const RatioTable t = ratios_table(kTcol, &c, {0.5, 0.9}, cs.at("ref").get<std::string>());
        const auto& expected = cs.at("expected");
        ASSERT_EQ(t.size(), 2 * expected.size());
        const GlmFit& fit = c.models.at("parallel").fit;
        const auto bi =
            std::find(fit.columns.begin(), fit.columns.end(), "log10dose") - fit.columns.begin();
        const double g = fieller_g(fit.coefficients[bi], fit.covariance(bi, bi), 1.96);
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto& e = expected.at(i / 2);
            EXPECT_EQ(t[i].lcx, i % 2 == 0 ? 50 : 90);
            EXPECT_EQ(t[i].reference, cs.at("ref").get<std::string>());
            EXPECT_EQ(t[i].target, e.at("target").get<std::string>());
            EXPECT_EQ(t[i].method, METHOD_FIELLER);
            EXPECT_EQ(t[i].note, NOTE_FIELLER);
            expect_ratio(t[i], e.at("ratio"), 1e-9);
            // A <= 0 (g >= 1): no limits, and the row says why
            EXPECT_EQ(t[i].limits_note, fieller_unbounded(g) ? unbounded_ratio_note(g) : "");
        }
    }
}

TEST(Delta, HandMadeFitsAgainstNumericalGradient) {
    const GlmFit unused_parallel = fixture_fit(handmade_fixture().at("fieller").at(0).at("fit"));
    for (const auto& cs : handmade_fixture().at("delta")) {
        SCOPED_TRACE(cs.at("name").get<std::string>());
        const CombinedFit c = handmade(unused_parallel, fixture_fit(cs.at("fit")), NaN);
        const RatioTable t =
            ratios_table(kTcol, &c, {0.125, 0.5, 0.9}, cs.at("ref").get<std::string>());
        const auto& expected = cs.at("expected");
        ASSERT_EQ(t.size(), expected.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::int64_t labels[] = {12, 50, 90};
            EXPECT_EQ(t[i].lcx, labels[i % 3]);
            EXPECT_EQ(t[i].target, expected.at(i).at("target").get<std::string>());
            EXPECT_EQ(t[i].method, METHOD_DELTA);
            EXPECT_EQ(t[i].note, NOTE_DELTA);
            expect_ratio(t[i], expected.at(i).at("ratio"), 1e-6);
        }
    }
}

TEST(RatiosTable, ReferenceFallbackAndTargetOrder) {
    const auto& f = handmade_fixture();
    const CombinedFit c = handmade(fixture_fit(f.at("fieller").at(0).at("fit")),
                                   fixture_fit(f.at("delta").at(0).at("fit")), 0.5);
    struct Case {
        std::optional<std::string> ref;
        std::vector<std::string> expected;  // reference, then the targets in row order
    } cases[] = {{std::nullopt, {"A", "B", "C"}},
                 {std::string("nope"), {"A", "B", "C"}},
                 {std::string("B"), {"B", "A", "C"}},
                 {std::string("C"), {"C", "A", "B"}}};
    for (const auto& cs : cases) {
        const RatioTable t = ratios_table(kTcol, &c, {0.5}, cs.ref);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].reference, cs.expected[0]);
        EXPECT_EQ(t[1].reference, cs.expected[0]);
        EXPECT_EQ(t[0].target, cs.expected[1]);
        EXPECT_EQ(t[1].target, cs.expected[2]);
    }
}

TEST(RatiosTable, NothingToCompareGivesAnEmptyTable) {
    const auto& f = handmade_fixture();
    const CombinedFit c = handmade(fixture_fit(f.at("fieller").at(0).at("fit")),
                                   fixture_fit(f.at("delta").at(0).at("fit")), 0.5);
    CombinedFit reduced;
    CombinedFit no_levels = c;
    no_levels.levels.clear();
    CombinedFit one_level = c;
    one_level.levels = {"A"};
    one_level.dummies_cols.clear();
    EXPECT_TRUE(ratios_table(std::nullopt, &c).empty());
    EXPECT_TRUE(ratios_table(kTcol, nullptr).empty());
    EXPECT_TRUE(ratios_table(kTcol, &reduced).empty());
    EXPECT_TRUE(ratios_table(kTcol, &no_levels).empty());
    EXPECT_TRUE(ratios_table(kTcol, &one_level).empty());
    EXPECT_TRUE(ratios_table(kTcol, &c, {}).empty());
}

TEST(RatiosTable, LcxLabelsRoundHalfToEven) {
    const auto& f = handmade_fixture();
    const CombinedFit c = handmade(fixture_fit(f.at("fieller").at(0).at("fit")),
                                   fixture_fit(f.at("delta").at(0).at("fit")), 0.5);
    const std::vector<double> xs{0.001, 0.025, 0.125, 0.145, 0.335, 0.5, 0.995};
    const std::int64_t labels[] = {0, 2, 12, 14, 34, 50, 100};
    const RatioTable t = ratios_table(kTcol, &c, xs, std::string("A"));
    ASSERT_EQ(t.size(), 2 * xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(t[i].lcx, labels[i]) << xs[i];
    // A value with no whole-number label is refused rather than cast.
    EXPECT_THROW(ratios_table(kTcol, &c, {0.5, NaN}), EngineError);
    EXPECT_THROW(ratios_table(kTcol, &c, {INFINITY}), EngineError);
}

// R's fits of real data: both methods by forcing the parallelism decision either way. The
// overdispersed data (g about 1.5) are fitted with the adjustment on: the limits use the
// fits' own covariance all the same.
class RatiosAgainstR : public ::testing::TestWithParam<const char*> {};

TEST_P(RatiosAgainstR, FiellerAndDeltaFromTheJointFits) {
    const auto f = load_fixture(GetParam());
    CombinedFit c = fit_combined_models(fixture_table(f), kTcol, true);
    const std::string ref = f.at("ratio_ref").get<std::string>();
    const auto& expected = f.at("ratios");  // per target: LC50 row, LC90 row
    for (double p : {0.5, 0.01}) {
        c.tests->parallelism.p = p;
        const RatioTable t = ratios_table(kTcol, &c, {0.5, 0.9}, ref);
        ASSERT_EQ(t.size(), expected.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "p " << p << " row " << i);
            EXPECT_EQ(t[i].reference, ref);
            EXPECT_EQ(t[i].target, expected.at(i).at("target").get<std::string>());
            expect_ratio(t[i], expected.at(i).at(p > 0.05 ? "fieller" : "delta"), 1e-5);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RatiosAgainstR,
                         ::testing::Values("combined_budworm.json", "combined_three.json",
                                           "combined_nan_level.json", "combined_tr_prefix.json",
                                           "combined_overdispersed.json", "combined_nine.json"));

}  // namespace
