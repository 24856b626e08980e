// compute_probit_glm per treatment against reference analyses made with R 4.2.2 glm
// (fixtures/probit_reference.R: Bliss 1935, Collett 1991, an overdispersed series) and
// fixtures/glm_reference.json (replicate and rank-deficient designs).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/glm/engine_error.h"
#include "engine/probit/probit.h"
#include "platform/worker_threads.h"

using namespace tovarin;

namespace {

// Uses EXPECT because ASSERT needs a function returning void. If the file cannot be opened the
// failure names it, and parsing the empty stream then throws.
nlohmann::json fixture(const char* file) {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/engine/fixtures/" + file);
    EXPECT_TRUE(in.good()) << file;
    return nlohmann::json::parse(in);
}

nlohmann::json named(const nlohmann::json& cases, const std::string& name) {
    for (const auto& c : cases)
        if (c["name"] == name) return c;
    ADD_FAILURE() << "no fixture " << name;
    return {};
}

// Keeps labels as text cells, so digits such as "10" are not turned into an integer column.
Column texts(const std::string& name, const std::vector<std::string>& values) {
    std::vector<Cell> cells;
    for (const auto& v : values) cells.emplace_back(v);
    return Column::mixed(name, std::move(cells));
}

// Fixes dose, n and dead as columns 0 to 2. Tests that add columns and then address them by index,
// such as columns[3], rely on this order.
DoseTable table(const std::vector<double>& dose, const std::vector<double>& n,
                const std::vector<double>& dead) {
    DoseTable t;
    t.add_column(Column::real("dose", dose));
    t.add_column(Column::real("n", n));
    t.add_column(Column::real("dead", dead));
    return t;
}

DoseTable fixture_table(const nlohmann::json& c) {
    return table(c["dose"].get<std::vector<double>>(), c["n"].get<std::vector<double>>(),
                 c["dead"].get<std::vector<double>>());
}

// The tolerance is relative above 1 and absolute below: with rel 1e-7 a wanted 200 allows 2e-5,
// while a wanted 0.03 still allows 1e-7. Small p values are therefore checked by their absolute
// error.
void expect_rel(double got, double want, double rel, const std::string& what) {
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::abs(want))) << what;
}

// Returns "" when the analysis succeeds, so a check for an expected message cannot pass by
// accident.
std::string failure(const DoseTable& t) {
    try {
        compute_probit_glm(t);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Feeds each reference table without a treatment column, so its single result sits under
// "Treatment 1", and compares everything derived from the fit: coefficients, g, the parameter
// table, goodness of fit and the lethal doses.
TEST(ProbitFit, MatchesReferenceAnalyses) {
    for (const char* name : {"bliss", "budworm_male", "overdispersed"}) {
        SCOPED_TRACE(name);
        const auto c = named(fixture("probit_reference.json"), name);
        const ProbitRun run = compute_probit_glm(fixture_table(c));
        ASSERT_EQ(run.results.size(), 1u);
        const TreatmentResult& r = run.results.at("Treatment 1");
        EXPECT_EQ(r.treatment, "Treatment 1");
        EXPECT_EQ(r.n_obs, static_cast<std::int64_t>(c["n"].size()));
        expect_rel(r.b0, c["b"][0], 1e-7, "b0");
        expect_rel(r.b1, c["b"][1], 1e-7, "b1");
        expect_rel(r.g, c["g"], 1e-7, "g");
        for (int j = 0; j < 2; ++j) {
            const ParamRow& p = r.params_table[j];
            EXPECT_EQ(p.df, 1);
            expect_rel(p.std_error, c["se"][j], 1e-6, "se");
            // The limits are the estimate plus and minus 1.96 standard errors, whatever g is. They
            // are rebuilt from the row's own values, hence the much tighter tolerance.
            expect_rel(p.low, p.estimate - 1.96 * p.std_error, 1e-12, "low");
            expect_rel(p.high, p.estimate + 1.96 * p.std_error, 1e-12, "high");
            expect_rel(p.chi_square, c["wald"][j], 1e-6, "wald");
            expect_rel(p.p, c["wald_p"][j], 1e-6, "wald p");
        }
        EXPECT_EQ(r.params_table[0].parameter, "Intercept");
        EXPECT_EQ(r.params_table[1].parameter, "Log10(dose)");
        // goodness of fit is never divided by g
        expect_rel(r.pearson_chi2, c["pearson"], 1e-7, "pearson");
        expect_rel(r.lr_stat, c["deviance"], 1e-7, "deviance");
        EXPECT_EQ(r.gof_df, c["gof_df"].get<int>());
        expect_rel(r.gof_p_pearson, c["p_pearson"], 1e-6, "p pearson");
        expect_rel(r.gof_p_lr, c["p_lr"], 1e-6, "p lr");
        // The verdict follows the Pearson p value, not the likelihood-ratio one, and needs it
        // strictly above 0.05.
        EXPECT_EQ(r.fit_ok, c["p_pearson"].get<double>() > 0.05);
        // The full tables are computed from the result on request, while LC50 and LC90 are already
        // stored in it.
        const LcTables lc = lc_tables_of(r);
        for (int k = 0; k < 3; ++k) {
            expect_rel(r.LC50[k], c["LC50"][k], 1e-6, "LC50");
            expect_rel(r.LC90[k], c["LC90"][k], 1e-6, "LC90");
            // Puts the first table row in the fixture's order: value, lower limit, upper limit.
            const double lc01[] = {lc.dose[0].value, lc.dose[0].ci_lo, lc.dose[0].ci_hi};
            // Compares by ratio, because expect_rel would fall back to an absolute tolerance for
            // doses below 1 and say little about a very small LC01.
            EXPECT_NEAR(lc01[k] / c["LC01"][k].get<double>(), 1.0, 1e-6) << "LC01";
        }
        EXPECT_EQ(lc.dose.size(), 35u);
        EXPECT_EQ(lc.log.size(), 35u);
        EXPECT_EQ(treatment_data(r).rows(), c["n"].size());
        // The summary has one row per fitted treatment.
        EXPECT_EQ(run.tox_df.rows(), 1u);
    }
}

// Checks that standard errors grow by the square root of g when g is above 1 and stay as fitted
// otherwise. With g = 4 a standard error would double and its chi-square fall to a quarter.
TEST(ProbitFit, HeterogeneityInflatesOnlyAboveOne) {
    const auto c = named(fixture("probit_reference.json"), "overdispersed");
    const TreatmentResult r = compute_probit_glm(fixture_table(c)).results.at("Treatment 1");
    // A precondition on the data: with g at or below 1 the checks below would not show any
    // scaling.
    ASSERT_GT(r.g, 1.0);
    // the held fit keeps its own covariance; the tables use it times g
    expect_rel(r.params_table[1].std_error, r.fit.std_errors[1] * std::sqrt(r.g), 1e-12, "se");
    // Multiplying the table's chi-square by g must give back the unscaled b1 squared over its
    // variance, which shows that the covariance in the fit was not inflated.
    expect_rel(r.params_table[1].chi_square * r.g, r.b1 * r.b1 / r.fit.covariance(1, 1), 1e-10,
               "wald");
    // Residual degrees of freedom count subjects, not table rows.
    EXPECT_DOUBLE_EQ(r.fit.df_resid, 14.0);  // 16 subjects - 2

    const TreatmentResult b =
        compute_probit_glm(fixture_table(named(fixture("probit_reference.json"), "bliss")))
            .results.at("Treatment 1");
    ASSERT_LT(b.g, 1.0);
    // Exact equality: below 1 the factor must leave the number untouched, not merely close.
    EXPECT_EQ(b.params_table[1].std_error, b.fit.std_errors[1]);
}

// Replicate labels are sorted as text and the first becomes the reference level without a column;
// each further label gets one "rep_" indicator.
TEST(ProbitFit, ReplicateIndicatorsFollowLabelOrder) {
    // Collett's budworm, sexes as replicates of one treatment: "female" is the reference level.
    const auto ref = named(fixture("glm_reference.json"), "budworm_sex_replicate");
    const std::vector<double> dose = {1, 2, 4, 8, 16, 32, 1, 2, 4, 8, 16, 32};
    const std::vector<double> dead = {1, 4, 9, 13, 18, 20, 0, 2, 6, 10, 12, 16};
    DoseTable t = table(dose, std::vector<double>(12, 20.0), dead);
    std::vector<std::string> sex(6, "male");
    // The first six rows stay "male" and the six added ones become "female". The reference level
    // thus appears second in the table, which shows that sorting decides and not first appearance.
    sex.resize(12, "female");
    t.add_column(texts("Replicate", sex));
    const TreatmentResult r = compute_probit_glm(t).results.at("Treatment 1");
    EXPECT_EQ(r.fit.columns, (std::vector<std::string>{"const", "log10dose", "rep_male"}));
    for (int j = 0; j < 3; ++j)
        expect_rel(r.fit.coefficients[j], ref["coefficients"][j], 1e-7, "b");
    // The intercept alone belongs to the reference level; a male row adds the rep_male coefficient
    // to it.
    expect_rel(r.b0, ref["coefficients"][0], 1e-7, "b0 of female");
    EXPECT_EQ(treatment_data(r).rows(), 12u);

    // integer replicates 1, 2, 3 -> rep_2, rep_3; "A", "B", missing -> rep_B, rep_nan;
    // "B" with a missing cell is one value and gives no indicator
    struct Case {
        Column rep;
        std::vector<std::string> columns;
    } cases[] = {
        {Column::integer("replicate", {1, 2, 3, 1, 2, 3}),
         {"const", "log10dose", "rep_2", "rep_3"}},
        // whole numbers sort by their digits' character codes: "10" is the reference level
        {Column::integer("replicate", {10, 2, 9, 10, 2, 9}),
         {"const", "log10dose", "rep_2", "rep_9"}},
        {Column::integer("replicate", {7, 7, 7, 7, 7, 7}), {"const", "log10dose"}},
        {Column::mixed("replicate", {Cell(std::string("A")), Cell(std::string("B")), Cell(),
                                     Cell(std::string("A")), Cell(std::string("B")), Cell()}),
         {"const", "log10dose", "rep_B", "rep_nan"}},
        {Column::mixed("replicate", {Cell(std::string("B")), Cell(), Cell(std::string("B")), Cell(),
                                     Cell(std::string("B")), Cell()}),
         {"const", "log10dose"}},
        {texts("replicate", std::vector<std::string>(6, "")), {"const", "log10dose"}},
    };
    // Each case has three rows at dose 1 and three at dose 4, and the three-level replicates
    // repeat across both doses, so the indicators are not tied to the slope column.
    for (auto& k : cases) {
        DoseTable s = table({1, 1, 1, 4, 4, 4}, std::vector<double>(6, 10.0), {2, 3, 1, 6, 8, 7});
        s.add_column(k.rep);
        EXPECT_EQ(compute_probit_glm(s).results.at("Treatment 1").fit.columns, k.columns);
    }

    // many whole-number replicates give the fit of the same labels written as text
    std::vector<double> many_dose, many_n, many_dead;
    std::vector<std::int64_t> rep;
    std::vector<std::string> rep_text;
    for (int r = 1; r <= 20; ++r) {
        for (int d = 0; d < 3; ++d) {
            // The shift gives doses 1, 4 and 16.
            many_dose.push_back(1 << (2 * d));
            many_n.push_back(20);
            // Deaths run from 3 to 18 out of 20, so no group is empty or complete and the fit has
            // a finite maximum.
            many_dead.push_back(3 + 6 * d + r % 4);
            // 7 is prime to 20, so r from 1 to 20 yields each label once, starting 8, 15, 2.
            rep.push_back((r * 7) % 20 + 1);  // the labels out of order
            rep_text.push_back(std::to_string(rep.back()));
        }
    }
    DoseTable whole = table(many_dose, many_n, many_dead),
              text = table(many_dose, many_n, many_dead);
    whole.add_column(Column::integer("replicate", rep));
    text.add_column(texts("replicate", rep_text));
    const GlmFit a = compute_probit_glm(whole).results.at("Treatment 1").fit;
    const GlmFit b = compute_probit_glm(text).results.at("Treatment 1").fit;
    // 20 labels give 19 indicators, plus the constant and the slope. The ASSERT also protects the
    // index used below.
    ASSERT_EQ(a.columns.size(), 21u);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.columns[2], "rep_10");  // "1" is the reference, "10" sorts next
    // Exact equality: both ways of storing the labels must lead to the same design columns in the
    // same order, hence the same arithmetic.
    EXPECT_EQ(a.coefficients, b.coefficients);
}

// Turns R's design matrix back into a dose table, so that the engine has to rebuild the same ten
// columns from doses and labels.
TEST(ProbitFit, ManyReplicateLabelsMatchR) {
    // R's fit of nine replicates (fixtures/glm_sparse_reference.R) as a table of one treatment:
    // the indicators are built as row lists; the tables read the intercept and slope block.
    const auto c = named(fixture("glm_sparse_reference.json"), "nine_replicates");
    std::vector<double> dose, n, dead;
    std::vector<std::string> label;
    for (std::size_t i = 0; i < c["X"].size(); ++i) {
        const auto& x = c["X"][i];
        // Column 1 holds log10 of the dose. The engine takes the logarithm itself, so the power of
        // ten undoes it first.
        dose.push_back(std::pow(10.0, x[1].get<double>()));
        n.push_back(c["w"][i]);
        // The fixture gives proportions. Multiplying by the n just pushed gives the count, and
        // rounding removes the error of the division.
        dead.push_back(std::round(c["y"][i].get<double>() * n.back()));
        // A row without an indicator set belongs to the reference level "1". Indicator column j
        // stands for label j, so columns 2 to 9 give "2" to "9".
        std::string l = "1";
        for (std::size_t j = 2; j < x.size(); ++j)
            if (x[j].get<double>() == 1.0) l = std::to_string(j);
        label.push_back(l);
    }
    DoseTable t = table(dose, n, dead);
    t.add_column(texts("replicate", label));
    const TreatmentResult r = compute_probit_glm(t).results.at("Treatment 1");
    EXPECT_EQ(r.fit.columns, c["columns"].get<std::vector<std::string>>());
    // Confirms that this fit holds its covariance as a factor, so the cov(j, k) checks below cover
    // that form.
    EXPECT_NE(r.fit.covariance_factor, nullptr);
    for (int j = 0; j < 10; ++j) {
        expect_rel(r.fit.coefficients[j], c["coefficients"][j], 1e-7, "b");
        for (int k = 0; k < 10; ++k)
            expect_rel(r.fit.cov(j, k), c["covariance"][j][k], 1e-6, "covariance");
    }
    // The fixture's covariance is unscaled. The table's errors include g only when it is above 1,
    // so the expected value applies the same floor.
    const double g = std::max(r.g, 1.0);
    for (int j = 0; j < 2; ++j)
        expect_rel(r.params_table[j].std_error, std::sqrt(g * c["covariance"][j][j].get<double>()),
                   1e-6, "se");
}

// With every dose at 2 the slope column is a constant multiple of the intercept column: four
// columns but rank 3. Many coefficient vectors fit equally well, and the one of least norm is
// expected. Without replicates such a table is refused instead.
TEST(ProbitFit, SameDoseWithReplicatesGivesLeastNormFit) {
    const auto ref = named(fixture("glm_reference.json"), "same_dose_replicates");
    DoseTable t = table(std::vector<double>(6, 2.0), ref["w"].get<std::vector<double>>(),
                        {3, 5, 7, 6, 9, 10});
    t.add_column(texts("replicate", {"A", "A", "B", "B", "C", "C"}));
    const TreatmentResult r = compute_probit_glm(t).results.at("Treatment 1");
    EXPECT_EQ(r.fit.rank, 3);
    for (int j = 0; j < 4; ++j)
        expect_rel(r.fit.coefficients[j], ref["coefficients"][j], 1e-7, "b");
    expect_rel(r.lr_stat, ref["deviance"], 1e-7, "deviance");
    // One distinct dose minus two parameters would be -1; the count does not go below 1.
    EXPECT_EQ(r.gof_df, 1);
}

// Errors carry the treatment's label in front, so that a user with many treatments can find the
// one at fault. A search with rfind from position 0 matches only at the very start of the message.
TEST(ProbitFit, TreatmentsWithoutASlopeFailNamingTheTreatment) {
    // all doses 2 without replicates: no slope column
    DoseTable equal = table({2, 2, 2}, {10, 10, 10}, {1, 5, 3});
    equal.add_column(texts("treatment", {"Malathion", "Malathion", "Malathion"}));
    const std::string e1 = failure(equal);
    EXPECT_EQ(e1.rfind("Treatment 'Malathion': ", 0), 0u) << e1;
    EXPECT_NE(e1.find("doses are equal"), std::string::npos) << e1;

    // one dose, whatever it is: dose 1 (log10 0) gives a slope column of zeros, which is no
    // slope either, and one row is one dose
    const std::vector<double> one_dose[] = {
        {1, 1, 1}, {1}, {2}, {0.1, 0.1}, {1000, 1000, 1000, 1000}};
    // The list covers a logarithm of zero (dose 1), a negative one (0.1), single rows and repeated
    // rows. Each must give the equal-doses message and not one about separation or rank.
    for (const auto& doses : one_dose) {
        const std::vector<double> n(doses.size(), 10.0), dead(doses.size(), 4.0);
        const std::string e2 = failure(table(doses, n, dead));
        EXPECT_EQ(e2.rfind("Treatment 'Treatment 1': all its doses are equal", 0), 0u)
            << doses.size() << " rows at dose " << doses[0] << ": " << e2;
    }

    // complete separation in the second treatment ends the whole call
    DoseTable sep = table({1, 2, 4, 1, 2, 4}, std::vector<double>(6, 10.0), {1, 5, 8, 0, 0, 10});
    // Treatment A can be fitted. In B nobody dies at doses 1 and 2 and everybody at 4, so a
    // steeper slope always fits better and no finite maximum exists.
    sep.add_column(texts("treatment", {"A", "A", "A", "B", "B", "B"}));
    // The exception leaves the call, so A's result is not returned either.
    const std::string e3 = failure(sep);
    EXPECT_EQ(e3.rfind("Treatment 'B': the maximum likelihood estimate does not exist", 0), 0u)
        << e3;
}

TEST(ProbitFit, CountsAndDegreesOfFreedom) {
    // 10.5 + 10.4 subjects make 20 trials; two doses give gof_df 1, five give 3
    const TreatmentResult two =
        compute_probit_glm(table({1, 2}, {10.5, 10.4}, {2, 7})).results.at("Treatment 1");
    // Trials are whole, 20 and not 21, while the residual degrees of freedom below keep the
    // fractional total of 20.9.
    EXPECT_EQ(two.trials, 20);
    // Two doses minus two parameters would be 0; the lowest value given is 1.
    EXPECT_EQ(two.gof_df, 1);
    EXPECT_DOUBLE_EQ(two.fit.df_resid, 20.9 - 2);

    const TreatmentResult five =
        compute_probit_glm(
            table({1, 2, 4, 8, 16, 16}, std::vector<double>(6, 20.0), {1, 4, 9, 13, 18, 17}))
            .results.at("Treatment 1");
    // Dose 16 occurs twice but counts once: 5 distinct doses minus 2 gives 3, although n_obs is 6.
    EXPECT_EQ(five.gof_df, 3);
    EXPECT_EQ(five.n_obs, 6);
    // 6 rows of 20 subjects make 120, minus 2.
    EXPECT_DOUBLE_EQ(five.fit.df_resid, 118.0);
    // The heterogeneity factor divides by the residual degrees of freedom of the subjects (118),
    // not by gof_df (3).
    EXPECT_NEAR(five.g, five.pearson_chi2 / 118.0, 1e-15);
}

TEST(ProbitFit, EmptyAndUnlabelledTables) {
    // no surviving row: no results, an empty summary, no error
    const ProbitRun none = compute_probit_glm(table({0, -1}, {10, 10}, {1, 1}));
    // Doses 0 and -1 have no logarithm, so both rows are dropped during cleaning.
    EXPECT_TRUE(none.results.empty());
    // The summary has no columns at all here, so code reading it must not index a column before
    // checking.
    EXPECT_TRUE(none.tox_df.columns.empty());
    EXPECT_EQ(none.tox_df.rows(), 0u);

    DoseTable unlabelled = table({1, 2}, {10, 10}, {1, 6});
    // The treatment column exists but each cell is missing, so no label is invented for the rows.
    unlabelled.add_column(Column::mixed("treatment", {Cell(), Cell()}));
    const ProbitRun u = compute_probit_glm(unlabelled);
    EXPECT_TRUE(u.results.empty());
    EXPECT_EQ(u.tcol, "treatment");
    // Rows without a label stay in the parsed table even though no treatment uses them.
    EXPECT_EQ(u.df_parsed->rows(), 2u);
}

// The caller's table must come back unchanged, including its header spelling, while the results
// are split into the rows of each label.
TEST(ProbitFit, LeavesTheInputUntouchedAndSplitsByLabel) {
    DoseTable t = table({1, 2, 4, 1, 2, 4}, std::vector<double>(6, 10.0), {1, 5, 8, 2, 4, 9});
    t.add_column(Column::integer("Treatment", {10, 10, 10, 2, 2, 2}));
    t.add_column(texts("extra", {"a", "b", "c", "d", "e", "f"}));
    const DoseTable before = t;
    const ProbitRun run = compute_probit_glm(t);
    // Cleaning normalises names to lower case; the capital T shows that it worked on its own copy.
    EXPECT_EQ(*t.columns[3].name_text(), "Treatment");
    EXPECT_EQ(t.columns.size(), before.columns.size());
    ASSERT_EQ(run.results.size(), 2u);
    // The result keys are texts in character order, so "10" comes before "2".
    EXPECT_EQ(run.results.begin()->first, "10");
    const TreatmentResult& r2 = run.results.at("2");
    EXPECT_EQ(treatment_data(r2).rows(), 3u);
    // Row 0 of treatment "2" is row 3 of the input, so a column the fit does not use must be
    // picked by the same row list.
    EXPECT_EQ(std::get<std::string>(treatment_data(r2).column("extra")->cells[0]), "d");
    EXPECT_EQ(run.df_parsed->columns.back().name_text(), "log10dose");
    // handing the table over gives the same analysis
    const ProbitRun moved = compute_probit_glm(DoseTable(t));
    // Exact equality: giving up the table may save a copy but must not change a bit of the
    // estimate.
    EXPECT_EQ(moved.results.at("2").b1, r2.b1);
    EXPECT_EQ(moved.df_parsed->columns.size(), run.df_parsed->columns.size());
    EXPECT_EQ(
        std::get<std::string>(treatment_data(moved.results.at("10")).column("extra")->cells[2]),
        "c");
    // The first summary column holds the labels, in the same order as the results.
    const Column& labels = run.tox_df.columns[0];
    EXPECT_EQ(labels.text_at(0), "10");
    EXPECT_EQ(labels.text_at(1), "2");

    // a text column of one value within a treatment reads as that value in every row of its copy
    DoseTable same = t;
    // Column 4 is "extra", after dose, n, dead and Treatment. Its value "a" fills the three rows
    // of treatment "10", while the column as a whole still varies.
    same.columns[4] = texts("extra", {"a", "a", "a", "d", "e", "f"});
    const ProbitRun same_run = compute_probit_glm(same);
    const DoseTable data = treatment_data(same_run.results.at("10"));
    // The copy must report all three rows, however a column of one repeated value is stored.
    ASSERT_EQ(data.column("extra")->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(data.column("extra")->cell(i), Cell{std::string("a")});
}

TEST(ProbitFit, LargeTableOnSeveralThreadsMatchesR) {
    // Bliss's eight groups repeated 9,000 times: the estimate of the repeated table is R's, its
    // deviance and Pearson chi-square 9,000 times R's, whatever the number of threads
    const auto c = named(fixture("probit_reference.json"), "bliss");
    const auto dose = c["dose"].get<std::vector<double>>();
    const auto n = c["n"].get<std::vector<double>>(), dead = c["dead"].get<std::vector<double>>();
    // 8 groups times 9000 give 72,000 rows for the threads to share.
    constexpr int kRepeats = 9000;
    std::vector<double> big_dose, big_n, big_dead;
    for (int k = 0; k < kRepeats; ++k) {
        big_dose.insert(big_dose.end(), dose.begin(), dose.end());
        big_n.insert(big_n.end(), n.begin(), n.end());
        big_dead.insert(big_dead.end(), dead.begin(), dead.end());
    }
    const DoseTable big = table(big_dose, big_n, big_dead);
    // The thread count is kept outside the analysis, so the former value is saved here and put
    // back before the comparisons.
    const int threads_before = worker_threads();
    set_worker_threads(1);
    const TreatmentResult one = compute_probit_glm(big).results.at("Treatment 1");
    set_worker_threads(4);
    const TreatmentResult four = compute_probit_glm(big).results.at("Treatment 1");
    set_worker_threads(threads_before);

    expect_rel(one.b0, c["b"][0], 1e-7, "b0");
    expect_rel(one.b1, c["b"][1], 1e-7, "b1");
    // The deviance is a sum over rows, so it grows with the repeats. The likelihood is scaled by
    // the same factor, which leaves its maximum, and so b0 and b1, in place.
    expect_rel(one.lr_stat, kRepeats * c["deviance"].get<double>(), 1e-7, "deviance");
    expect_rel(one.pearson_chi2, kRepeats * c["pearson"].get<double>(), 1e-7, "pearson");
    // Goodness-of-fit degrees of freedom depend on distinct doses, so repeating the table does not
    // change them.
    EXPECT_EQ(one.gof_df, c["gof_df"].get<int>());
    EXPECT_EQ(one.n_obs, 8 * kRepeats);
    EXPECT_EQ(treatment_data(one).rows(), std::size_t{8} * kRepeats);
    // the same sums in the same order: equal to the last bit
    EXPECT_EQ(four.b0, one.b0);
    // Floating-point sums depend on the order of addition, so exact equality holds only if the way
    // rows are split and combined does not depend on the number of threads.
    EXPECT_EQ(four.b1, one.b1);
    EXPECT_EQ(four.lr_stat, one.lr_stat);
    EXPECT_EQ(four.pearson_chi2, one.pearson_chi2);
    EXPECT_EQ(four.loglik, one.loglik);
    EXPECT_EQ(four.params_table[1].std_error, one.params_table[1].std_error);
}

// Equal doses are never neighbours here, so counting changes between adjacent rows would give far
// more than 100.
TEST(ProbitFit, CountsManyDistinctDosesInAnyOrder) {
    // 100 doses, each given twice, shuffled: gof_df is 100 - 2
    std::vector<double> dose, n, dead;
    for (int k = 0; k < 200; ++k) {
        // d runs 0, 37, 74, 11 and so on, and row k + 100 repeats the dose of row k.
        const int d = (k * 37) % 100;  // 37 is prime to 100: every dose twice
        // Multiples of 0.25 are exact in binary, so the two copies of a dose compare equal.
        dose.push_back(0.5 + d * 0.25);
        n.push_back(20);
        // Deaths rise from 1 of 20 at the lowest dose to 20 at the highest, with partial counts in
        // between, so a finite estimate exists.
        dead.push_back(std::min(20, 1 + d / 5));
    }
    const TreatmentResult r = compute_probit_glm(table(dose, n, dead)).results.at("Treatment 1");
    EXPECT_EQ(r.gof_df, 98);
}
