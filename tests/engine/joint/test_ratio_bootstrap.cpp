// Bootstrap limits of the toxicity ratios: the percentiles against R's own parametric bootstrap
// of the same joint model with glm (fixtures/ratio_bootstrap_reference.R, 20,000 resamples of
// R's generator; with natural mortality estimated, 10,000 of the likelihood written out in R)
// within the Monte Carlo error, the refit of one set of counts against R's glm
// of those counts exactly, the draws against R's fitted mortalities (with natural mortality
// estimated: the treated rows at C + (1 - C) F, the controls at C); the same limits on one
// thread and eight and in the table of all pairs, failed resamples counted in the note; the
// BCa limits against R's BCa of its resamples, their acceleration against R's jackknife.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/joint/pair_ratios.h"
#include "engine/joint/ratio_bootstrap.h"
#include "engine/session/analysis_session.h"
#include "platform/worker_threads.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

const nlohmann::json& reference() {
    static const nlohmann::json f = load_fixture("ratio_bootstrap_reference.json");
    return f;
}

DoseTable table_of(const nlohmann::json& c) {
    std::vector<Cell> t, d, n, k;
    for (std::size_t i = 0; i < c["dose"].size(); ++i) {
        t.emplace_back(c["treatment"][i].get<std::string>());
        d.emplace_back(c["dose"][i].get<double>());
        n.emplace_back(c["n"][i].get<double>());
        k.emplace_back(c["dead"][i].get<double>());
    }
    DoseTable df;
    df.add_column(Column::mixed("treatment", t));
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", k));
    return df;
}

std::string lcx_text(const nlohmann::json& lcx) {
    std::string s;
    for (const auto& x : lcx) s += (s.empty() ? "" : ", ") + std::to_string(x.get<double>());
    return s;
}

// A case analysed, compared and its ratios formed under bootstrap limits.
struct BootRun {
    AnalysisSession session;
    RatioModel model = RatioModel::Parallel;
};

std::unique_ptr<BootRun> boot_run(const nlohmann::json& c, int resamples, std::uint64_t seed,
                                  MethodChoices m = {}) {
    auto run = std::make_unique<BootRun>();
    m.link = *Link::from_name(c["link"].get<std::string>());
    if (c.contains("natural")) m.natural = *natural_mortality_from_name(c["natural"]);
    m.limits = LimitsMethod::Bootstrap;
    m.boot_resamples = resamples;
    m.boot_seed = seed;
    EXPECT_FALSE(run->session.run_analysis(table_of(c), m));
    run->session.compute_comparisons(false);
    run->session.compute_ratios(lcx_text(c["lcx"]), c["reference"].get<std::string>());
    run->model = c["model"] == "parallel" ? RatioModel::Parallel : RatioModel::Full;
    return run;
}

const RatioRow& row_of(const RatioTable& t, const std::string& target, double x) {
    for (const RatioRow& r : t)
        if (r.target == target && r.lcx == std::llround(x * 100)) return r;
    throw std::runtime_error("no ratio row for " + target);
}

}  // namespace

TEST(RatioBootstrap, PercentilesAgreeWithRsBootstrap) {
    constexpr int B = 20000;
    for (const auto& [name, c] : reference().items()) {
        SCOPED_TRACE(name);
        const auto run = boot_run(c, B, 7);
        ASSERT_TRUE(run->session.combo);
        EXPECT_NEAR(run->session.combo->tests->parallelism.p, c["parallelism_p"].get<double>(),
                    1e-6);
        const auto& rows = c["rows"];
        for (std::size_t i = 0; i < rows["target"].size(); ++i) {
            const std::string t = rows["target"][i];
            const double x = rows["x"][i];
            SCOPED_TRACE(t + " at " + std::to_string(x));
            const RatioRow& r = row_of(*run->session.ratios_df, t, x);
            EXPECT_EQ(r.method, run->model == RatioModel::Parallel ? METHOD_BOOTSTRAP_PARALLEL
                                                                   : METHOD_BOOTSTRAP_GENERAL);
            // the estimate is the joint fit's, as without the bootstrap
            EXPECT_NEAR(std::log10(r.ratio), rows["log10_ratio"][i].get<double>(), 1e-6);
            // a 2.5 % quantile of B draws has a Monte Carlo error of about 2.67 sd / sqrt(B)
            // (normal approximation): six of R's and ours together
            const double tol = 6 * 2.67 *
                               std::sqrt(1.0 / B + 1.0 / rows["converged"].get<double>()) *
                               rows["sd"][i].get<double>();
            EXPECT_NEAR(std::log10(r.ci_lo), rows["lo"][i].get<double>(), tol);
            EXPECT_NEAR(std::log10(r.ci_hi), rows["hi"][i].get<double>(), tol);
            // R's glm reports a few separated resamples as converged, with huge coefficients;
            // here they have no estimate and are counted
            const int failed = ratio_failed_resamples(*run->session.combo);
            EXPECT_LE(failed, B / 1000);
            EXPECT_EQ(r.limits_note, failed ? std::to_string(failed) +
                                                  " of 20000 bootstrap "
                                                  "resamples could not be fitted"
                                            : "");
        }
    }
}

TEST(RatioBootstrap, RefitOfGivenCountsAgreesWithRsGlm) {
    for (const auto& [name, c] : reference().items()) {
        SCOPED_TRACE(name);
        const auto run = boot_run(c, 10, 1);
        const CombinedFit& combo = *run->session.combo;
        const auto& e = c["exact"];
        JointCounts counts;
        for (const auto& d : e["dead"]) counts.dead.push_back(d.get<double>());
        if (e.contains("control_dead"))
            counts.control_dead.push_back(e["control_dead"].get<std::vector<double>>());
        const auto b = refit_joint_model(combo, run->model, counts);
        ASSERT_TRUE(b);
        const GlmFit& fit =
            combo.models.at(run->model == RatioModel::Parallel ? "parallel" : "full").fit;
        for (std::size_t j = 0; j < e["columns"].size(); ++j) {
            const int at = fit.index_of(e["columns"][j].get<std::string>());
            ASSERT_GE(at, 0) << e["columns"][j];
            EXPECT_NEAR((*b)[at], e["coefficients"][j].get<double>(), 1e-6) << e["columns"][j];
        }
        const auto& rows = c["rows"];
        for (std::size_t i = 0; i < rows["target"].size(); ++i)
            EXPECT_NEAR(joint_log10_ratio(combo, run->model, *b, rows["target"][i], c["reference"],
                                          rows["x"][i]),
                        e["log10_ratio"][i].get<double>(), 1e-6)
                << i;
    }
}

TEST(RatioBootstrap, DrawsFollowTheModelsFittedMortality) {
    constexpr int draws = 4000;
    for (const auto& [name, c] : reference().items()) {
        SCOPED_TRACE(name);
        const auto run = boot_run(c, 10, 1);
        // the treated rows come first in the fixture, then an estimated group's controls
        std::vector<double> P = c["fitted"].get<std::vector<double>>();
        const std::size_t rows = P.size();
        if (c.contains("control_fitted"))
            for (const auto& C : c["control_fitted"]) P.push_back(C.get<double>());
        std::vector<double> sum(P.size());
        for (int k = 0; k < draws; ++k) {
            const JointCounts d = joint_resample_counts(*run->session.combo, run->model, k);
            ASSERT_EQ(d.dead.size(), rows);
            for (std::size_t i = 0; i < rows; ++i) sum[i] += d.dead[i];
            ASSERT_EQ(d.control_dead.size(), c.contains("control_fitted") ? 1u : 0u);
            for (std::size_t j = 0; j < P.size() - rows; ++j) sum[rows + j] += d.control_dead[0][j];
        }
        for (std::size_t i = 0; i < P.size(); ++i) {
            const double n = c["n"][i];
            // the mean of the draws within five standard errors of n P
            EXPECT_NEAR(sum[i] / draws, n * P[i],
                        5 * std::sqrt(n * P[i] * (1 - P[i]) / draws) + 1e-9)
                << i;
        }
    }
}

TEST(RatioBootstrap, SameLimitsOnAnyThreadsAndInTheTableOfAllPairs) {
    const nlohmann::json& c = reference()["general"];
    set_worker_threads(1);
    const auto one = boot_run(c, 400, 11);
    set_worker_threads(8);
    const auto eight = boot_run(c, 400, 11);
    const auto other_seed = boot_run(c, 400, 12);
    set_worker_threads(1);
    const RatioTable& a = *one->session.ratios_df;
    const RatioTable& b = *eight->session.ratios_df;
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].ci_lo, b[i].ci_lo) << i;
        EXPECT_EQ(a[i].ci_hi, b[i].ci_hi) << i;
        EXPECT_NE(a[i].ci_lo, (*other_seed->session.ratios_df)[i].ci_lo) << i;
    }
    // the pairs with the reference A are the single-reference rows
    const RatioTable pairs = all_pairs_ratios(std::string("treatment"), &*one->session.combo,
                                              parse_lcx_list(lcx_text(c["lcx"])));
    for (const RatioRow& r : a) {
        const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const RatioRow& p) {
            return p.reference == r.reference && p.target == r.target && p.lcx == r.lcx;
        });
        ASSERT_NE(it, pairs.end()) << r.target;
        EXPECT_EQ(it->ci_lo, r.ci_lo);
        EXPECT_EQ(it->ci_hi, r.ci_hi);
    }
}

TEST(RatioBootstrap, FailedResamplesAreCountedInTheNote) {
    // five subjects a dose and two deaths: some resamples kill none of B, whose
    // effect then has no estimate
    nlohmann::json c = {{"link", "probit"},
                        {"lcx", {0.5}},
                        {"reference", "A"},
                        {"model", "parallel"},
                        {"treatment", {"A", "A", "A", "A", "B", "B", "B", "B"}},
                        {"dose", {1, 2, 4, 8, 1, 2, 4, 8}},
                        {"n", {20, 20, 20, 20, 5, 5, 5, 5}},
                        {"dead", {2, 7, 12, 18, 0, 0, 1, 1}}};
    const auto run = boot_run(c, 400, 3);
    const RatioRow& r = run->session.ratios_df->front();
    const int failed = ratio_failed_resamples(*run->session.combo);
    EXPECT_GT(failed, 0);
    EXPECT_LT(failed, 400);
    EXPECT_NE(r.limits_note.find(std::to_string(failed) +
                                 " of 400 bootstrap resamples could not be fitted"),
              std::string::npos)
        << r.limits_note;
    EXPECT_TRUE(std::isfinite(r.ci_lo) && std::isfinite(r.ci_hi));
    EXPECT_LT(r.ci_lo, r.ratio);
    EXPECT_GT(r.ci_hi, r.ratio);
}

TEST(RatioBootstrap, ResamplingByReplicatesKeepsParametricResamplesWithANote) {
    const nlohmann::json& c = reference()["parallel"];
    for (const BootstrapInterval interval :
         {BootstrapInterval::Percentile, BootstrapInterval::Bca}) {
        MethodChoices m;
        m.boot_interval = interval;
        const auto parametric = boot_run(c, 200, 5, m);
        m.boot_by = BootstrapBy::Replicates;
        const auto replicates = boot_run(c, 200, 5, m);
        const RatioTable& a = *parametric->session.ratios_df;
        const RatioTable& b = *replicates->session.ratios_df;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].limits_note, "");
            EXPECT_EQ(b[i].limits_note, RATIO_BOOTSTRAP_CHOICES_NOTE);
            EXPECT_EQ(a[i].ci_lo, b[i].ci_lo);
            EXPECT_EQ(a[i].ci_hi, b[i].ci_hi);
        }
    }
}

TEST(RatioBootstrap, BcaAgreesWithRsBcaAndItsJackknife) {
    constexpr int B = 20000;
    for (const auto& [name, c] : reference().items()) {
        SCOPED_TRACE(name);
        MethodChoices m;
        m.boot_interval = BootstrapInterval::Bca;
        const auto run = boot_run(c, B, 7, m);
        const auto& rows = c["rows"];
        for (std::size_t i = 0; i < rows["target"].size(); ++i) {
            const std::string t = rows["target"][i];
            const double x = rows["x"][i];
            SCOPED_TRACE(t + " at " + std::to_string(x));
            // the jackknife draws nothing: R's acceleration to the precision of its fits
            const double a =
                ratio_acceleration(*run->session.combo, run->model, t, c["reference"], x);
            const double want = rows["acceleration"][i];
            EXPECT_NEAR(a, want, 1e-5 * std::abs(want) + 1e-12);
            const RatioRow& r = row_of(*run->session.ratios_df, t, x);
            // as the percentiles' error, and z0's (about 0.009 in probits): eight of them
            const double tol = 8 * 2.67 *
                               std::sqrt(1.0 / B + 1.0 / rows["converged"].get<double>()) *
                               rows["sd"][i].get<double>();
            EXPECT_NEAR(std::log10(r.ci_lo), rows["bca_lo"][i].get<double>(), tol);
            EXPECT_NEAR(std::log10(r.ci_hi), rows["bca_hi"][i].get<double>(), tol);
        }
    }
}

TEST(RatioBootstrap, BcaSidesWithoutAnAccelerationReadZeroAndInfinity) {
    // B's two partial kills: the jackknife's fit without the death at dose 2 leaves one, which
    // separates B's own line, so the acceleration cannot be formed
    nlohmann::json c = {{"link", "probit"},
                        {"lcx", {0.5}},
                        {"reference", "A"},
                        {"model", "full"},
                        {"treatment", {"A", "A", "A", "A", "A", "B", "B", "B", "B"}},
                        {"dose", {1, 2, 4, 8, 16, 1, 2, 4, 8}},
                        {"n", {20, 20, 20, 20, 20, 5, 5, 5, 5}},
                        {"dead", {2, 5, 9, 14, 18, 0, 1, 4, 5}}};
    MethodChoices m;
    m.boot_interval = BootstrapInterval::Bca;
    const auto run = boot_run(c, 300, 2, m);
    ASSERT_LT(run->session.combo->tests->parallelism.p, 0.05);
    EXPECT_TRUE(
        std::isnan(ratio_acceleration(*run->session.combo, RatioModel::Full, "B", "A", 0.5)));
    const RatioRow& r = run->session.ratios_df->front();
    EXPECT_EQ(r.method, METHOD_BOOTSTRAP_GENERAL);
    EXPECT_EQ(r.ci_lo, 0.0);
    EXPECT_TRUE(std::isinf(r.ci_hi));
    EXPECT_NE(r.limits_note.find("the BCa interval leaves a side of the limits unbounded (0 or "
                                 "inf): "),
              std::string::npos)
        << r.limits_note;
    EXPECT_NE(r.limits_note.find(" of the jackknife's fits failed, so the acceleration cannot be "
                                 "formed"),
              std::string::npos)
        << r.limits_note;
}
