// Ratios for every pair of levels, on the hand-made fits of fixtures/combined_ratios_reference.R:
// pairs (A, B) and (A, C) come from its reference-A cases, (B, C) from its reference-B cases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/joint/pair_ratios.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using tovarin::testing::fixture_fit;
using tovarin::testing::load_fixture;
using tovarin::testing::number;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const std::optional<std::string> kTcol = std::string("treatment");

const nlohmann::json& fixture() {
    static const nlohmann::json f = load_fixture("combined_ratios_handmade.json");
    return f;
}

const nlohmann::json& named(const char* method, const char* name) {
    for (const auto& c : fixture().at(method))
        if (c.at("name") == name) return c;
    throw std::runtime_error(std::string("no case ") + name);
}

CombinedFit three_levels(double p_parallel, const char* fieller_case, const char* delta_case) {
    CombinedFit c;
    c.levels = {"A", "B", "C"};
    c.dummies_cols = {"tr_B", "tr_C"};
    c.models["parallel"].fit = fixture_fit(named("fieller", fieller_case).at("fit"));
    c.models["full"].fit = fixture_fit(named("delta", delta_case).at("fit"));
    c.tests = CombinedTests{};
    c.tests->parallelism.p = p_parallel;
    return c;
}

void expect_close(double got, const nlohmann::json& want, const char* what) {
    const double w = number(want);
    if (std::isnan(w))
        EXPECT_TRUE(std::isnan(got)) << what;
    else
        EXPECT_NEAR(got, w, 1e-6 * std::abs(w)) << what;
}

// R's rows of one reference for one target, LCx rows in list order.
std::vector<nlohmann::json> expected_rows(const nlohmann::json& cs, const std::string& target,
                                          std::size_t lcx_count) {
    std::vector<nlohmann::json> out;
    for (const auto& e : cs.at("expected"))
        if (e.at("target") == target) out.push_back(e.at("ratio"));
    if (out.size() == 1) out.assign(lcx_count, out.front());  // Fieller: one ratio per target
    return out;
}

TEST(AllPairs, EveryPairOnceWithItsSingleReferenceRatios) {
    struct Case {
        const char* method;
        double p;
        std::vector<double> lcx;
        const char* ref_a;  // R's cases with reference A and with reference B
        const char* ref_b;
    } cases[] = {{"fieller", 0.5, {0.5, 0.9}, "typical_baseline_ref", "typical"},
                 {"delta", NaN, {0.125, 0.5, 0.9}, "general_baseline_ref", "general"}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.method);
        const CombinedFit c = three_levels(cs.p, "typical", "general");
        const RatioTable t = all_pairs_ratios(kTcol, &c, cs.lcx);
        const std::pair<std::string, std::string> pairs[] = {{"A", "B"}, {"A", "C"}, {"B", "C"}};
        ASSERT_EQ(t.size(), 3 * cs.lcx.size());
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& [ref, target] = pairs[k];
            const auto& r_case = named(cs.method, ref == "A" ? cs.ref_a : cs.ref_b);
            const auto want = expected_rows(r_case, target, cs.lcx.size());
            for (std::size_t i = 0; i < cs.lcx.size(); ++i) {
                const RatioRow& row = t[k * cs.lcx.size() + i];
                SCOPED_TRACE(ref + "/" + target + " row " + std::to_string(i));
                EXPECT_EQ(row.reference, ref);
                EXPECT_EQ(row.target, target);
                EXPECT_EQ(row.lcx, std::llround(std::nearbyint(cs.lcx[i] * 100)));
                EXPECT_EQ(row.method, std::isnan(cs.p) ? METHOD_DELTA : METHOD_FIELLER);
                expect_close(row.ratio, want[i].at(0), "ratio");
                expect_close(row.ci_lo, want[i].at(1), "lower");
                expect_close(row.ci_hi, want[i].at(2), "upper");
            }
        }
    }
}

TEST(AllPairs, NothingToCompareGivesAnEmptyTable) {
    const CombinedFit c = three_levels(0.5, "typical", "general");
    CombinedFit one = c;
    one.levels = {"A"};
    one.dummies_cols.clear();
    EXPECT_TRUE(all_pairs_ratios(std::nullopt, &c).empty());
    EXPECT_TRUE(all_pairs_ratios(kTcol, nullptr).empty());
    EXPECT_TRUE(all_pairs_ratios(kTcol, &one).empty());
    EXPECT_TRUE(all_pairs_ratios(kTcol, &c, {}).empty());
}

}  // namespace
