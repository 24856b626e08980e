// Natural mortality inside the likelihood, P = C + (1 - C) F(line) on the original counts:
// the per-treatment fits under "Abbott (from controls)" (C fixed at the controls' rate) and
// "Estimate (maximum likelihood)", against R's maximisation of the same likelihood
// (fixtures/natural_joint_reference.R), on sets with 0 to 60 % control mortality; and the
// joint models (full, parallel, common: one C per control group, shared by the treatments it
// serves) with the tests and ratios read from them.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/probit/probit.h"
#include "engine/session/analysis_session.h"
#include "tests/engine/combined_fixture.h"
#include "tests/engine/dose_columns.h"

using namespace tovarin;
using tovarin::testing::load_fixture;
using tovarin::testing::number;

namespace {

constexpr double kTol = 1e-6;

const nlohmann::json& reference() {
    static const nlohmann::json f = load_fixture("natural_joint_reference.json");
    return f;
}

// The raw rows (control rows with dose 0) as a loaded table.
DoseTable table_of(const nlohmann::json& rows) {
    std::vector<Cell> t, d, n, k;
    for (std::size_t i = 0; i < rows["dose"].size(); ++i) {
        t.emplace_back(rows["treatment"][i].get<std::string>());
        d.emplace_back(rows["dose"][i].get<double>());
        n.emplace_back(rows["n"][i].get<double>());
        k.emplace_back(rows["dead"][i].get<double>());
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

MethodChoices natural(const std::string& method) {
    MethodChoices m;
    m.natural = method == "abbott" ? NaturalMortality::Abbott : NaturalMortality::Estimate;
    return m;
}

void expect_close(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, kTol * std::max(std::abs(want), 1e-3)) << what;
}

// Coefficients, covariance, deviance and Pearson chi-square of a fit against R's.
void expect_fit(const GlmFit& fit, const nlohmann::json& want, const std::string& what) {
    const auto& b = want["coefficients"];
    ASSERT_EQ(fit.coefficients.size(), static_cast<Eigen::Index>(b.size())) << what;
    const Eigen::MatrixXd V = fit.covariance_matrix();
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto I = static_cast<Eigen::Index>(i);
        expect_close(fit.coefficients[I], number(b[i]), what + " b" + std::to_string(i));
        for (std::size_t j = 0; j < b.size(); ++j)
            expect_close(V(I, static_cast<Eigen::Index>(j)), number(want["covariance"][i][j]),
                         what + " V" + std::to_string(i) + std::to_string(j));
    }
    expect_close(fit.deviance, number(want["deviance"]), what + " deviance");
    expect_close(fit.pearson_chi2, number(want["pearson"]), what + " pearson");
    EXPECT_EQ(fit.rank, want["rank"].get<int>()) << what;
}

TEST(NaturalLikelihood, PerTreatmentFitsAgreeWithR) {
    int compared = 0;
    for (const auto& [name, set] : reference().items()) {
        const DoseTable df = table_of(set["rows"]);
        for (const std::string method : {"abbott", "estimate"}) {
            SCOPED_TRACE(name + " " + method);
            const ProbitRun run = compute_probit_glm(df, natural(method));
            for (const auto& [label, want] : set[method]["per_treatment"].items()) {
                const TreatmentResult& r = run.results.at(label);
                if (want.is_null()) {
                    EXPECT_FALSE(r.controls) << label;
                    continue;
                }
                ASSERT_TRUE(r.controls) << label;
                expect_fit(r.fit, want["fit"], label);
                for (int k = 0; k < 3; ++k)
                    expect_close(r.LC50[k], number(want["LC50"][k]), label + " LC50");
                const double C = number(want["fit"]["C"]);
                if (method == "abbott") {
                    // C is the controls' rate, reported as such, not as an estimate
                    EXPECT_DOUBLE_EQ(r.controls->mortality(), C);
                    EXPECT_FALSE(r.natural_mortality);
                } else {
                    ASSERT_TRUE(r.natural_mortality);
                    expect_close(r.natural_mortality->first, C, label + " C");
                    const double se = number(want["fit"]["se_C"]);
                    if (std::isnan(se))
                        EXPECT_TRUE(std::isnan(r.natural_mortality->second)) << label;
                    else
                        expect_close(r.natural_mortality->second, se, label + " se C");
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 2 * (1 + 2 + 2 + 5 * 3 + 1));
}

TEST(NaturalLikelihood, AbbottShowsCorrectedProportionsButFitsTheOriginalCounts) {
    const auto& set = reference()["controls58"];
    const ProbitRun run = compute_probit_glm(table_of(set["rows"]), natural("abbott"));
    const TreatmentResult& r = run.results.at("A");
    ASSERT_TRUE(r.data_corrected);
    const DoseTable data = treatment_data(r);
    const Column& dead = *data.column("dead");
    const Column& n = *data.column("n");
    const double C = 0.58;
    const std::vector<double> original{60, 65, 75, 85, 95, 99};
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_NEAR(dead.reals[i], n.reals[i] * (original[i] / n.reals[i] - C) / (1 - C), 1e-9);
    // goodness of fit of the original counts on the six treated rows, C not a parameter
    EXPECT_EQ(r.fit.df_resid, 600 - 2);
}

// Ratios of every target to the first level by one method, forced by the parallelism p.
RatioTable ratios_by(CombinedFit combo, bool parallel) {
    combo.tests->parallelism.p = parallel ? 1.0 : 0.0;
    return ratios_table(std::string("treatment"), &combo, {0.5, 0.9}, combo.levels.front());
}

TEST(NaturalLikelihood, JointModelsTestsAndRatiosAgreeWithR) {
    int compared = 0;
    for (const auto& [name, set] : reference().items()) {
        if (!set["abbott"].contains("full")) continue;  // one treatment: no joint models
        for (const std::string method : {"abbott", "estimate"}) {
            SCOPED_TRACE(name + " " + method);
            const auto& want = set[method];
            AnalysisSession s;
            ASSERT_FALSE(s.run_analysis(table_of(set["rows"]), natural(method)));
            const CombinedFit& c = s.compute_comparisons(false);
            for (const char* model : {"full", "parallel", "common"}) {
                const ModelFit& m = c.models.at(model);
                expect_fit(m.fit, want[model], model);
                EXPECT_EQ(m.fit.columns, want[model]["columns"].get<std::vector<std::string>>());
                const auto& C = want[model]["C"];
                ASSERT_EQ(m.natural_C.size(), C.size()) << model;
                for (std::size_t g = 0; g < C.size(); ++g) {
                    expect_close(m.natural_C[g], number(C[g]), std::string(model) + " C");
                    const double se = number(want[model]["se_C"][g]);
                    if (std::isnan(se))
                        EXPECT_TRUE(std::isnan(m.natural_se_C[g])) << model;
                    else
                        expect_close(m.natural_se_C[g], se, std::string(model) + " se C");
                }
            }
            const double d_par =
                number(want["parallel"]["deviance"]) - number(want["full"]["deviance"]);
            const double d_eq =
                number(want["common"]["deviance"]) - number(want["full"]["deviance"]);
            expect_close(c.tests->parallelism.D, std::max(d_par, 0.0), "parallelism D");
            expect_close(c.tests->equality.D, std::max(d_eq, 0.0), "equality D");

            const RatioTable fieller = ratios_by(c, true), delta = ratios_by(c, false);
            for (const auto& [target, r] : want["ratios"].items()) {
                std::size_t row = 0;
                while (row < fieller.size() && fieller[row].target != target) ++row;
                ASSERT_LT(row + 1, fieller.size()) << target;
                const double f[] = {fieller[row].ratio, fieller[row].ci_lo, fieller[row].ci_hi};
                const RatioRow* d[] = {&delta[row], &delta[row + 1]};
                for (int k = 0; k < 3; ++k) {
                    expect_close(f[k], number(r["fieller"][k]), target + " Fieller");
                    for (int x = 0; x < 2; ++x) {
                        const double got[] = {d[x]->ratio, d[x]->ci_lo, d[x]->ci_hi};
                        expect_close(got[k], number(r["delta"][3 * x + k]), target + " delta");
                    }
                }
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 2 * (1 + 1 + 6 * 2));
}

TEST(NaturalLikelihood, FortyThreePercentControlsWidenTheRatioAndTheCommonSlope) {
    // Refitting Abbott-corrected counts with the original n as binomial weights treated the
    // corrected counts as data: limits far too narrow. The likelihood gives the width back.
    const auto& set = reference()["controls43"];
    const auto& want = set["abbott"];
    AnalysisSession s;
    ASSERT_FALSE(s.run_analysis(table_of(set["rows"]), natural("abbott")));
    const CombinedFit& c = s.compute_comparisons(false);
    const GlmFit& par = c.models.at("parallel").fit;
    const double se_slope = std::sqrt(par.covariance_block({1})(0, 0));
    expect_close(se_slope, std::sqrt(number(want["parallel"]["covariance"][1][1])),
                 "common slope SE");
    EXPECT_GT(se_slope, 0.4);
    const RatioTable t = ratios_by(c, true);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].ci_lo, number(want["ratios"]["B"]["fieller"][1]), 1e-6);
    EXPECT_NEAR(t[0].ci_hi, number(want["ratios"]["B"]["fieller"][2]), 1e-6);
    EXPECT_GT(std::log10(t[0].ci_hi / t[0].ci_lo), 0.4);
}

// The set's rows without its control rows.
nlohmann::json treated_rows(const nlohmann::json& rows) {
    nlohmann::json out = rows;
    for (const char* k : {"treatment", "dose", "n", "dead"}) out[k].clear();
    for (std::size_t i = 0; i < rows["dose"].size(); ++i)
        if (rows["dose"][i].get<double>() > 0)
            for (const char* k : {"treatment", "dose", "n", "dead"}) out[k].push_back(rows[k][i]);
    return out;
}

TEST(NaturalLikelihood, IgnoreLeavesEveryFitAsWithoutControlRows) {
    // the default: control rows are reported, never fitted, so every number is the plain
    // analysis's, bit for bit
    const auto& rows = reference()["seeded30"]["rows"];
    AnalysisSession with, without;
    ASSERT_FALSE(with.run_analysis(table_of(rows), MethodChoices{}));
    ASSERT_FALSE(without.run_analysis(table_of(treated_rows(rows)), MethodChoices{}));
    for (const auto& [label, r] : with.results) {
        const TreatmentResult& p = without.results.at(label);
        EXPECT_TRUE(r.controls) << label;
        EXPECT_EQ(r.fit.coefficients, p.fit.coefficients) << label;
        EXPECT_EQ(r.fit.covariance, p.fit.covariance) << label;
        EXPECT_EQ(r.LC50, p.LC50) << label;
        EXPECT_FALSE(r.data_corrected);
    }
    const CombinedFit& a = with.compute_comparisons(true);
    const CombinedFit& b = without.compute_comparisons(true);
    for (const char* model : {"full", "parallel", "common"}) {
        EXPECT_EQ(a.models.at(model).fit.coefficients, b.models.at(model).fit.coefficients);
        EXPECT_EQ(a.models.at(model).fit.covariance_matrix(),
                  b.models.at(model).fit.covariance_matrix());
        EXPECT_EQ(a.models.at(model).fit.deviance, b.models.at(model).fit.deviance);
        EXPECT_TRUE(a.models.at(model).natural_C.empty());
    }
    const RatioTable ra = with.compute_ratios("50, 90", "");
    const RatioTable rb = without.compute_ratios("50, 90", "");
    ASSERT_EQ(ra.size(), rb.size());
    for (std::size_t i = 0; i < ra.size(); ++i) {
        EXPECT_EQ(ra[i].ratio, rb[i].ratio);
        EXPECT_EQ(ra[i].ci_lo, rb[i].ci_lo);
        EXPECT_EQ(ra[i].ci_hi, rb[i].ci_hi);
    }
}

TEST(NaturalLikelihood, RunsWithoutControlsKeepThePlainJointModels) {
    // no treatment has a control row: every choice gives the plain joint fits, bit for bit
    const nlohmann::json treated = treated_rows(reference()["controls43"]["rows"]);
    AnalysisSession plain;
    ASSERT_FALSE(plain.run_analysis(table_of(treated), MethodChoices{}));
    const CombinedFit& p = plain.compute_comparisons(true);
    for (const std::string method : {"abbott", "estimate"}) {
        AnalysisSession s;
        ASSERT_FALSE(s.run_analysis(table_of(treated), natural(method)));
        const CombinedFit& c = s.compute_comparisons(true);
        for (const char* model : {"full", "parallel", "common"}) {
            const GlmFit& a = c.models.at(model).fit;
            const GlmFit& b = p.models.at(model).fit;
            EXPECT_EQ(a.coefficients, b.coefficients) << method << " " << model;
            EXPECT_EQ(a.covariance_matrix(), b.covariance_matrix()) << method << " " << model;
            EXPECT_TRUE(c.models.at(model).natural_C.empty());
        }
        EXPECT_EQ(c.tests->parallelism.D, p.tests->parallelism.D);
    }
}

}  // namespace
