// Fiducial limits on a published data set: "Dosage Levels", the first example of the PROBIT
// procedure in the SAS/STAT User's Guide (Example 71.1 in 9.2, 93.1 in 14.1; e.g.
// https://support.sas.com/documentation/cdl/en/statug/68162/HTML/default/statug_probit_examples01.htm).
// Dose 1..7, subjects 10 12 10 10 12 10 10, responses 1 2 4 5 8 8 10, fitted on log10 dose with
// the normal and the logistic model, as the manual does.
//
// Which heterogeneity rule: the manual's procedure scales by chi2/df and uses t only when the
// Pearson p-value is below 0.10; ours does so below 0.15. Here the Pearson p-value on 5 df is
// 0.601 (probit) and 0.664 (logit), above both thresholds, so both rules leave the covariance
// unscaled and use the normal critical value: the limits must be the plain Fieller ones.
//
// Expected values: fixtures/published_fiducial.R (R 4.2.2 glm, Finney's closed form of the
// limits, not the quadratic roots).
//
// Printed values: Morel and Neerchal, "Overdispersion Models in SAS" (SAS Institute, 2011),
// chapter 2, "Generalized Linear Models", the PROBIT procedure's output for the dosage-mortality
// of pyrethrins on male flies (Murray 1938), fitted on ln dose with the normal and the logistic
// model; LD50 and its 95% fiducial limits are checked to the printed digits.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/probit/heterogeneity.h"
#include "engine/probit/probit.h"

using namespace tovarin;

namespace {

DoseTable dosage_levels() {
    DoseTable t;
    t.add_column(Column::real("dose", {1, 2, 3, 4, 5, 6, 7}));
    t.add_column(Column::real("n", {10, 12, 10, 10, 12, 10, 10}));
    t.add_column(Column::real("dead", {1, 2, 4, 5, 8, 8, 10}));
    return t;
}

// |got - printed| within half a unit of the printed last digit.
void expect_printed(double got, double printed, int decimals, const std::string& what) {
    EXPECT_LE(std::abs(got - printed), 0.5 * std::pow(10.0, -decimals) + 1e-12)
        << what << ": " << got << " printed " << printed;
}

struct Limit {
    double p, log_lc, lo, hi;
};

const LcRow& row_at(const LcTable& t, double p) {
    for (const LcRow& r : t)
        if (std::abs(r.p - p) < 1e-12) return r;
    ADD_FAILURE() << "no row for p = " << p;
    return t.front();
}

}  // namespace

TEST(PublishedFiducial, DosageLevelsProbitAndLogit) {
    struct Case {
        LinkKind link;
        double pearson, pearson_p;
        Limit limits[5];
    };
    const Case cases[] = {
        {LinkKind::Probit,
         3.649692486455439,
         0.60086796479165383,
         {{0.01, -0.150270654877909, -0.726386283146095, 0.0833386255953881},
          {0.10, 0.155393543038484, -0.191822532335205, 0.305479122599866},
          {0.50, 0.530322539422948, 0.412661946991598, 0.629171270196438},
          {0.90, 0.905251535807412, 0.774371345196393, 1.19563849891502},
          {0.99, 1.21091573372381, 0.99973930570098, 1.7269747862258}}},
        {LinkKind::Logit,
         3.2353267636825258,
         0.66375672942474462,
         {{0.01, -0.229553484843003, -0.974408884916438, 0.0423414947310629},
          {0.10, 0.172091905591685, -0.218748718089401, 0.324980584042191},
          {0.50, 0.540125127579318, 0.419571988177435, 0.638067835452462},
          {0.90, 0.908158349566951, 0.775616389648901, 1.23343139165811},
          {0.99, 1.30980374000164, 1.06165923873967, 1.9856877987055}}},
    };
    for (const Case& c : cases) {
        MethodChoices m;
        m.link = Link(c.link);
        m.limits = LimitsMethod::Fiducial;
        SCOPED_TRACE(m.link.name());
        const ProbitRun run = compute_probit_glm(dosage_levels(), m);
        ASSERT_EQ(run.results.size(), 1u);
        const TreatmentResult& r = run.results.begin()->second;
        EXPECT_NEAR(r.pearson_chi2, c.pearson, 1e-6 * c.pearson);
        EXPECT_NEAR(r.gof_p_pearson, c.pearson_p, 1e-6 * c.pearson_p);
        EXPECT_EQ(r.heterogeneity.df, 5);
        EXPECT_FALSE(r.heterogeneity.applied);
        EXPECT_NEAR(r.heterogeneity.critical, 1.959963984540054, 1e-12);
        const LcTables lc = lc_tables_of(r);
        for (const Limit& l : c.limits) {
            const LcRow& got = row_at(lc.log, l.p);
            const std::string at = "p = " + std::to_string(l.p);
            EXPECT_NEAR(got.value, l.log_lc, 1e-6 * std::abs(l.log_lc)) << at;
            EXPECT_NEAR(got.ci_lo, l.lo, 1e-6 * std::abs(l.lo)) << at;
            EXPECT_NEAR(got.ci_hi, l.hi, 1e-6 * std::abs(l.hi)) << at;
            const LcRow& dose = row_at(lc.dose, l.p);
            EXPECT_NEAR(dose.value, std::pow(10.0, l.log_lc), 1e-6 * dose.value) << at;
            EXPECT_NEAR(dose.ci_lo, std::pow(10.0, l.lo), 1e-6 * dose.ci_lo) << at;
            EXPECT_NEAR(dose.ci_hi, std::pow(10.0, l.hi), 1e-6 * dose.ci_hi) << at;
        }
    }
}

// The book's Pearson p-values on 9 df are 0.218 (normal) and 0.705 (logistic), above 0.10 and
// 0.15 alike: no heterogeneity factor under either rule, normal critical value. The book's
// procedure takes the covariance from the observed information; ours, like R's glm, from the
// expected information. For the logistic model the two are the same matrix and every printed
// digit must agree. For the normal model they differ (printed standard errors 0.1875 and 0.0402,
// ours 0.1882 and 0.0403), which moves the dose-scale limits by about 3e-3: there only the
// estimates, the ln-dose limits (4 printed decimals) and the LD50 are held to the print.
TEST(PublishedFiducial, PyrethrinsOnMaleFliesAsPrinted) {
    DoseTable t;
    t.add_column(Column::real("dose", {40, 60, 80, 100, 120, 140, 160, 180, 200, 250, 300}));
    t.add_column(Column::real("n", {462, 500, 467, 515, 561, 469, 550, 542, 479, 497, 453}));
    t.add_column(Column::real("dead", {109, 199, 298, 370, 459, 400, 495, 499, 450, 476, 442}));
    const double ln10 = std::log(10.0);

    struct Case {
        LinkKind link;
        double b0, b1;               // 4 decimals
        double se0, se1;             // 4 decimals; NaN: not comparable
        double ln_lc, ln_lo, ln_hi;  // ln_decimals
        int ln_decimals;
        double lc, lo, hi;  // dose scale, dose_decimals; NaN: not comparable
        int dose_decimals;
    };
    const double na = std::nan("");
    const Case cases[] = {
        {LinkKind::Probit, -5.9139, 1.4090, na, na, 4.1973, 4.1574, 4.2344, 4, 66.5040, na, na, 4},
        {LinkKind::Logit, -10.3279, 2.4582, 0.3429, 0.0747, 4.20133, 4.16305, 4.23705, 5, 66.77534,
         64.26718, 69.20315, 5},
    };
    for (const Case& c : cases) {
        MethodChoices m;
        m.link = Link(c.link);
        m.limits = LimitsMethod::Fiducial;
        SCOPED_TRACE(m.link.name());
        const ProbitRun run = compute_probit_glm(t, m);
        ASSERT_EQ(run.results.size(), 1u);
        const TreatmentResult& r = run.results.begin()->second;
        EXPECT_EQ(r.heterogeneity.df, 9);
        EXPECT_FALSE(r.heterogeneity.applied);
        EXPECT_GT(r.gof_p_pearson, HETEROGENEITY_P);
        // slope and its error on ln dose = those on log10 dose / ln 10
        expect_printed(r.params_table[0].estimate, c.b0, 4, "intercept");
        expect_printed(r.params_table[1].estimate / ln10, c.b1, 4, "slope");
        if (!std::isnan(c.se0)) {
            expect_printed(r.params_table[0].std_error, c.se0, 4, "intercept error");
            expect_printed(r.params_table[1].std_error / ln10, c.se1, 4, "slope error");
        }
        const LcTables lc = lc_tables_of(r);
        const LcRow& lg = row_at(lc.log, 0.5);
        expect_printed(lg.value * ln10, c.ln_lc, c.ln_decimals, "ln LD50");
        expect_printed(lg.ci_lo * ln10, c.ln_lo, c.ln_decimals, "ln LD50 lower");
        expect_printed(lg.ci_hi * ln10, c.ln_hi, c.ln_decimals, "ln LD50 upper");
        const LcRow& dose = row_at(lc.dose, 0.5);
        expect_printed(dose.value, c.lc, c.dose_decimals, "LD50");
        if (!std::isnan(c.lo)) {
            expect_printed(dose.ci_lo, c.lo, c.dose_decimals, "LD50 lower");
            expect_printed(dose.ci_hi, c.hi, c.dose_decimals, "LD50 upper");
        }
    }
}
