// Lethal-concentration tables, pick, Wald tests and the toxicity summary table.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/probit/number_format.h"
#include "engine/probit/probit.h"

using namespace tovarin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::string lc_cell(const LcRow& r) {
    return fmt_g(r.value, 4) + " (" + fmt_g(r.ci_lo, 4) + "\u2013" + fmt_g(r.ci_hi, 4) + ")";
}

std::string text_cell(const DoseTable& t, std::size_t col, std::size_t row) {
    return std::string(t.columns[col].text_at(row));
}

// A stored result carrying the worked example's numbers.
TreatmentResult worked_result(const std::string& label) {
    TreatmentResult r;
    r.treatment = label;
    r.n_obs = 5;
    r.trials = 100;
    r.loglik = -45.678912;
    r.gof_df = 3;
    r.pearson_chi2 = 3.2145;
    r.gof_p_pearson = chi2_sf(3.2145, 3);
    r.lr_stat = kNaN;
    r.gof_p_lr = chi2_sf(kNaN, 3);
    r.fit_ok = true;
    r.b0 = -2;
    r.b1 = 2.5;
    r.params_table[1].estimate = 2.5;
    r.params_table[1].std_error = 0.2;
    lc_tables(-2, 2.5, 0.09, -0.05, 0.04, r.lc_table_log, r.lc_table_dose);
    r.LC50 = pick(0.5, r.lc_table_dose);
    r.LC90 = pick(0.9, r.lc_table_dose);
    return r;
}

}  // namespace

TEST(LcTables, WorkedExample) {
    LcTable log_t, dose_t;
    lc_tables(-2, 2.5, 0.09, -0.05, 0.04, log_t, dose_t);
    ASSERT_EQ(log_t.size(), 35u);
    ASSERT_EQ(dose_t.size(), 35u);
    EXPECT_EQ(log_t.front().p, 0.01);
    EXPECT_EQ(log_t.back().p, 0.99);
    const auto mid = pick(0.5, log_t);
    EXPECT_NEAR(mid[0], 0.8, 1e-12);
    EXPECT_NEAR(mid[1], 0.65208, 5e-6);
    EXPECT_NEAR(mid[2], 0.94792, 5e-6);
    const auto d50 = pick(0.5, dose_t);
    EXPECT_NEAR(d50[0], 6.309573, 5e-7);
    EXPECT_NEAR(d50[1], 4.488231, 5e-7);
    EXPECT_NEAR(d50[2], 8.870025, 5e-7);
    EXPECT_EQ(lc_cell(dose_t[17]), "6.31 (4.488\u20138.87)");
    EXPECT_EQ(lc_cell(dose_t[25]), "20.54 (15.21\u201327.73)");
    EXPECT_EQ(lc_cell(dose_t[34]), "53.77 (38.04\u201376)");
    for (std::size_t i = 0; i < 35; ++i) {
        EXPECT_EQ(dose_t[i].p, p_levels()[i]);
        EXPECT_LT(log_t[i].ci_lo, log_t[i].ci_hi);
        EXPECT_NEAR(dose_t[i].value, std::pow(10.0, log_t[i].value), 1e-12 * dose_t[i].value);
    }
}

TEST(LcTables, LevelsAndPick) {
    const auto& p = p_levels();
    ASSERT_EQ(p.size(), 35u);
    EXPECT_EQ(p[8], 0.09);
    EXPECT_EQ(p[9], 0.1);
    EXPECT_EQ(p[25], 0.9);
    EXPECT_EQ(p[26], 0.91);

    LcTable log_t, dose_t;
    lc_tables(0, 1, 0.01, 0, 0.01, log_t, dose_t);
    EXPECT_NEAR(pick(0.5, dose_t)[0], 1.0, 1e-15);
    EXPECT_NEAR(pick(0.9, dose_t)[0], 19.12, 0.005);                              // 10^1.28155
    EXPECT_NEAR(pick(0.9, dose_t)[0], std::pow(10.0, 1.2815515655446004), 1e-9);  // qnorm(0.9)
    EXPECT_EQ(pick(0.5 + 1e-9, dose_t)[0], pick(0.5, dose_t)[0]);  // within tolerance
    for (double v : pick(0.33, dose_t)) EXPECT_TRUE(std::isnan(v));
}

TEST(LcTables, UndefinedPieces) {
    LcTable log_t, dose_t;
    // slope exactly 0 cannot be inverted
    EXPECT_THROW(lc_tables(1, 0.0, 0.1, 0, 0.1, log_t, dose_t), EngineError);
    // a slope that is not a number: everything not a number, no failure
    lc_tables(1, kNaN, 0.1, 0, 0.1, log_t, dose_t);
    ASSERT_EQ(dose_t.size(), 35u);
    EXPECT_EQ(lc_cell(dose_t[17]), "nan (nan\u2013nan)");
    // zero, negative or undefined variance: values stay, limits go
    for (double v1 : {0.0, -1.0, kNaN}) {
        lc_tables(-2, 2.5, 0.0, 0.0, v1, log_t, dose_t);
        EXPECT_EQ(lc_cell(dose_t[17]), "6.31 (nan\u2013nan)");
    }
    // an infinite variance gives the dose-scale limits 0 and inf
    lc_tables(-2, 2.5, kInf, 0.0, 0.0, log_t, dose_t);
    EXPECT_EQ(dose_t[17].ci_lo, 0.0);
    EXPECT_EQ(dose_t[17].ci_hi, kInf);
    // a negative slope: LCs fall as p rises, limits still ordered
    lc_tables(2, -2.5, 0.09, 0.05, 0.04, log_t, dose_t);
    EXPECT_GT(dose_t[0].value, dose_t[34].value);
    EXPECT_LT(dose_t[0].ci_lo, dose_t[0].ci_hi);
}

TEST(Wald, ChiSquareAndP) {
    auto [chi, p] = wald_chi2_and_p(2.0, 1.0);
    EXPECT_DOUBLE_EQ(chi, 4.0);
    EXPECT_NEAR(p, 0.045500263896358417, 1e-12);  // R: 1 - pchisq(4, 1)
    for (double var : {0.0, -0.1, kNaN}) {
        auto [c, q] = wald_chi2_and_p(2.0, var);
        EXPECT_TRUE(std::isnan(c));
        EXPECT_TRUE(std::isnan(q));
    }
    EXPECT_EQ(wald_chi2_and_p(1e10, 1e-10).second, 0.0);  // one minus the CDF: exactly 0
}

TEST(ToxTable, CellsAndHeaders) {
    std::map<std::string, TreatmentResult> results;
    results.emplace("b", worked_result("b"));
    TreatmentResult lack = worked_result("A");
    lack.fit_ok = false;
    results.emplace("A", lack);
    const DoseTable t = build_tox_table(results);

    ASSERT_EQ(t.columns.size(), 12u);
    const std::vector<std::string> headers = {"Treatment",
                                              "Observations",
                                              "Trials",
                                              "Distribution",
                                              "LogLik",
                                              "DF",
                                              "Slope (\u00b1SE)",
                                              "LC50 (95% CI)",
                                              "LC90 (95% CI)",
                                              "Pearson \u03c7\u00b2 (p)",
                                              "LR \u03c7\u00b2 (p)",
                                              "GOF"};
    EXPECT_EQ(tox_columns(), headers);
    for (std::size_t j = 0; j < 12; ++j) {
        EXPECT_EQ(t.columns[j].name_text(), headers[j]);
        const bool whole = j == 1 || j == 2 || j == 5;
        EXPECT_EQ(t.columns[j].kind, whole ? ColumnKind::Integer : ColumnKind::Text) << j;
    }
    ASSERT_EQ(t.rows(), 2u);
    EXPECT_EQ(text_cell(t, 0, 0), "A");
    EXPECT_EQ(text_cell(t, 11, 0), "Lack of fit");
    const std::vector<std::string> row = {"b",
                                          "Normal",
                                          "-45.6789",
                                          "2.5000 \u00b1 0.2000",
                                          "6.31 (4.488\u20138.87)",
                                          "20.54 (15.21\u201327.73)",
                                          "3.215 (0.3597)",
                                          "nan (NA)",
                                          "OK"};
    const std::size_t text_cols[] = {0, 3, 4, 6, 7, 8, 9, 10, 11};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(text_cell(t, text_cols[k], 1), row[k]);
    EXPECT_EQ(t.columns[1].ints[1], 5);
    EXPECT_EQ(t.columns[2].ints[1], 100);
    EXPECT_EQ(t.columns[5].ints[1], 3);

    const DoseTable empty = build_tox_table({});
    EXPECT_TRUE(empty.columns.empty());
    EXPECT_EQ(empty.rows(), 0u);
}
