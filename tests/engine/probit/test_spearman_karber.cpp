// Trimmed Spearman–Kärber and the binomial interval against independent values.
//
// Data: Hamilton, Russo and Thurston (1977), Environ. Sci. Technol. 11:714, Tables I and V
// (five data sets each, percentages dead). Expected values: fixtures/spearman_karber_reference.R,
// written from the paper's formulas (the trimmed mean by integrating the clipped, rescaled
// polygon; the variance by numerical derivatives of the closed form).
//
// Printed values: the documentation of the ecotoxicology package for R gives, for Table I's set
// A untrimmed, LC50 43.89387 with limits 42.40538 and 45.4346 (its limits use z = 1.959964, ours
// 1.96, so they agree to four significant digits).

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/probit/spearman_karber.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::load_fixture;

namespace {

std::vector<DoseGroup> groups_of(const nlohmann::json& c) {
    std::vector<DoseGroup> g;
    for (std::size_t i = 0; i < c["dose"].size(); ++i)
        g.push_back(
            {c["dose"][i].get<double>(), c["n"][i].get<double>(), c["dead"][i].get<double>()});
    return g;
}

std::vector<DoseGroup> groups(const std::vector<double>& dose, const std::vector<double>& n,
                              const std::vector<double>& dead) {
    std::vector<DoseGroup> g;
    for (std::size_t i = 0; i < dose.size(); ++i) g.push_back({dose[i], n[i], dead[i]});
    return g;
}

void expect_estimate(const SpearmanKarber& got, const nlohmann::json& want,
                     const std::string& what) {
    expect_rel(got.trim, want["trim_used"].get<double>(), 1e-12, what + " trim");
    expect_rel(got.log10_lc50, want["log10_lc50"].get<double>(), 1e-12, what + " log10 LC50");
    // the reference's derivatives are numerical (step 1e-6)
    EXPECT_NEAR(got.var_log10, want["var_log10"].get<double>(),
                1e-6 * want["var_log10"].get<double>() + 1e-15)
        << what << " variance";
    for (int k = 0; k < 3; ++k)
        expect_rel(got.LC50[k], want["lc50"][k].get<double>(), 1e-8,
                   what + " LC50[" + std::to_string(k) + "]");
}

}  // namespace

TEST(SpearmanKarber, HamiltonTablesAtEveryTrimAgreeWithTheFormulas) {
    const nlohmann::json ref = load_fixture("spearman_karber_reference.json");
    ASSERT_EQ(ref["cases"].size(), 50u);
    for (const auto& c : ref["cases"]) {
        const std::optional<double> trim =
            c["trim"].is_null() ? std::nullopt : std::optional<double>(c["trim"].get<double>());
        const std::string what = c["set"].get<std::string>() + " trim " +
                                 (trim ? std::to_string(*trim) : std::string("automatic"));
        const SpearmanKarber got = trimmed_spearman_karber(smoothed_groups(groups_of(c)), trim);
        EXPECT_EQ(got.trim_automatic, !trim) << what;
        expect_estimate(got, c, what);
    }
}

TEST(SpearmanKarber, PrintedEstimateOfTableOneSetA) {
    const auto g = groups({15.54, 20.47, 27.92, 35.98, 55.52}, {20, 20, 20, 19, 20},
                          {0, 0, 0, 0.0526 * 19, 20});
    const SpearmanKarber got = trimmed_spearman_karber(smoothed_groups(g), 0.0);
    EXPECT_NEAR(got.LC50[0], 43.89387, 5e-6);
    EXPECT_NEAR(got.LC50[1], 42.41, 5e-3);
    EXPECT_NEAR(got.LC50[2], 45.43, 5e-3);
}

TEST(SpearmanKarber, ControlsCorrectTheProportionsByAbbott) {
    const nlohmann::json ref = load_fixture("spearman_karber_reference.json")["abbott"];
    const SpearmanKarber got =
        trimmed_spearman_karber(smoothed_groups(groups_of(ref), ref["C"].get<double>()));
    expect_estimate(got, ref, "Table V set C, C = 0.1");
}

TEST(SpearmanKarber, SmoothingPoolsAdjacentViolatorsByWeight) {
    // 2/10, 1/10, 0/20 pool to 3/40 each; a repeated dose is summed first
    const auto s = smoothed_groups(groups({1, 2, 4, 4, 8}, {10, 10, 10, 10, 10}, {2, 1, 0, 0, 10}));
    ASSERT_EQ(s.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s[i].p, 3.0 / 40) << i;
    EXPECT_DOUBLE_EQ(s[3].p, 1.0);
    EXPECT_DOUBLE_EQ(s[2].n, 20.0);
}

// The control pooled with the doses, then Abbott by its pooled rate; worked by hand: the EPA
// manual's Table 20 trimmed column pools the control (1/20) with 0/20 to 1/40, and 1/20, 1/20,
// 0/20 to 1/30, so C = 1/40 and the doses read 0, (1/30 - 1/40)/(39/40) x 3, (16/20 - 1/40)/
// (39/40). Without a dose below the controls both orders give the same proportions.
TEST(SpearmanKarber, ControlsSmoothedWithTheDosesBeforeAbbott) {
    struct Case {
        const char* what;
        double control_dead;
        std::vector<double> dead;
        std::vector<double> want;
    } cases[] = {
        {"a dose below the controls",
         1,
         {0, 1, 1, 0, 16},
         {0, 1.0 / 117, 1.0 / 117, 1.0 / 117, 31.0 / 39}},
        {"no dose below the controls", 2, {2, 5, 4, 12, 20}, {0, 5.0 / 36, 5.0 / 36, 5.0 / 9, 1}},
        {"no control deaths", 0, {3, 1, 8, 20, 20}, {0.1, 0.1, 0.4, 1, 1}},
    };
    const std::vector<double> dose{6.25, 12.5, 25, 50, 100}, n(5, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto g = groups(dose, n, c.dead);
        const auto s = smoothed_groups_with_control(g, 20, c.control_dead);
        ASSERT_EQ(s.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(s[i].p, c.want[i], 1e-15) << i;
        if (c.what != cases[0].what) {
            const auto observed = smoothed_groups(g, c.control_dead / 20);
            for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(observed[i].p, c.want[i], 1e-15) << i;
        }
    }
}

TEST(SpearmanKarber, RefusesWhatItCannotEstimate) {
    struct Case {
        std::vector<double> dead;
        std::optional<double> trim;
        const char* words;
    } cases[] = {
        {{1, 2, 3, 4}, std::nullopt, "both sides of 50 %"},    // never above 40 %
        {{6, 7, 8, 10}, std::nullopt, "both sides of 50 %"},   // never below 60 %
        {{2, 4, 8, 10}, 0.1, "more than the trim"},            // 20 % at the lowest dose
        {{0, 4, 8, 8}, 0.1, "less than 100 % less the trim"},  // 80 % at the highest dose
        {{0, 4, 8, 10}, 0.5, "between 0 and 45 %"},
    };
    for (const Case& c : cases) {
        const auto g = smoothed_groups(groups({1, 2, 4, 8}, {10, 10, 10, 10}, c.dead));
        try {
            trimmed_spearman_karber(g, c.trim);
            ADD_FAILURE() << c.words;
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

TEST(BinomialInterval, GeometricMeanOfTheBoundingDosesWithTheirBinomialConfidence) {
    const nlohmann::json ref = load_fixture("spearman_karber_reference.json")["binomial"];
    const BinomialInterval b = binomial_interval(smoothed_groups(groups_of(ref)));
    for (int k = 0; k < 3; ++k) expect_rel(b.LC50[k], ref["lc50"][k].get<double>(), 1e-15, "LC50");
    EXPECT_DOUBLE_EQ(b.confidence, ref["confidence"].get<double>());
    // a partial group, or no group at 100 %, is not for this method
    EXPECT_THROW(binomial_interval(smoothed_groups(groups({1, 2}, {10, 10}, {0, 5}))), EngineError);
    EXPECT_THROW(binomial_interval(smoothed_groups(groups({1, 2}, {10, 10}, {0, 0}))), EngineError);
}
