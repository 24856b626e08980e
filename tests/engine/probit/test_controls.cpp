// Control groups: which rows are controls, which treatment they serve, Abbott's correction
// (hand-computed counts: fixtures/natural_mortality_reference.R; the line fitted with C fixed:
// fixtures/natural_joint_reference.R) and the run with each natural-mortality choice.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/glm/engine_error.h"
#include "engine/probit/controls.h"
#include "engine/probit/probit.h"
#include "tests/engine/dose_columns.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::load_fixture;
using tovarin::testing::mat;
using tovarin::testing::vec;

namespace {

struct Row {
    Cell treatment;
    Cell dose, n, dead;
};

DoseTable table_of(const std::vector<Row>& rows) {
    std::vector<Cell> t, d, n, k;
    for (const auto& r : rows) {
        t.push_back(r.treatment);
        d.push_back(r.dose);
        n.push_back(r.n);
        k.push_back(r.dead);
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

Cell txt(const char* s) { return std::string(s); }
Cell num(double v) { return v; }
const Cell kMissing = std::monostate{};

MethodChoices natural(NaturalMortality m) {
    MethodChoices c;
    c.natural = m;
    return c;
}

// The fixture's treatment (label "T") followed by its control rows.
DoseTable abbott_table(const nlohmann::json& f, const Cell& control_label) {
    std::vector<Row> rows;
    const auto dose = vec(f["dose"]), n = vec(f["n"]), dead = vec(f["dead"]);
    for (Eigen::Index i = 0; i < dose.size(); ++i)
        rows.push_back({txt("T"), num(dose[i]), num(n[i]), num(dead[i])});
    const auto cn = vec(f["control_n"]), cd = vec(f["control_dead"]);
    for (Eigen::Index i = 0; i < cn.size(); ++i)
        rows.push_back({control_label, num(0), num(cn[i]), num(cd[i])});
    return table_of(rows);
}

TEST(Controls, WhichRowsServeWhichTreatment) {
    // A and B have own controls; C and D none, so the shared rows (empty, missing and
    // "control" labels, trimmed, any case) serve them; "Z" has only a control row.
    const DoseTable df = table_of({
        {txt("A"), num(0), num(10), num(1)},
        {txt("A"), num(0), num(10), num(2)},
        {txt("B"), txt("0"), num(20), num(4)},
        {txt(" Control "), num(0), num(50), num(5)},
        {txt(""), num(0), num(25), num(0)},
        {kMissing, num(0), num(25), num(5)},
        {txt("CONTROL"), num(0), num(0), num(0)},  // n = 0: no row at all
        {txt("B"), num(0), num(10), num(11)},      // dead > n: no row either
        {txt("Z"), num(0), num(10), num(3)},
        {txt("A"), num(1), num(10), num(2)},
        {txt("A"), num(4), num(10), num(7)},
        {txt("B"), num(1), num(10), num(3)},
        {txt("B"), num(4), num(10), num(8)},
        {txt("C"), num(1), num(10), num(4)},
        {txt("C"), num(4), num(10), num(9)},
        {txt("D"), num(2), num(10), num(5)},
        {txt("D"), num(8), num(10), num(9)},
    });
    const ProbitRun run = compute_probit_glm(df);
    ASSERT_EQ(run.results.size(), 4u);  // "Z" and the shared rows form no treatment
    EXPECT_EQ(run.control_rows.size(), 7u);
    struct Want {
        const char* label;
        std::size_t rows;
        double dead, n;
    } want[] = {{"A", 2, 3, 20}, {"B", 1, 4, 20}, {"C", 3, 10, 100}, {"D", 3, 10, 100}};
    for (const auto& w : want) {
        const auto& r = run.results.at(w.label);
        ASSERT_TRUE(r.controls) << w.label;
        EXPECT_EQ(r.controls->rows.size(), w.rows) << w.label;
        EXPECT_EQ(r.controls->dead, w.dead) << w.label;
        EXPECT_EQ(r.controls->n, w.n) << w.label;
        EXPECT_FALSE(r.natural_mortality);
    }
    // the cleaning's tally: 17 read, 7 control rows, n = 0 once, dead > n once
    EXPECT_EQ(run.row_counts.read, 17u);
    ASSERT_EQ(run.row_counts.dropped.size(), 3u);
    EXPECT_EQ(run.row_counts.dropped[0].reason, "n not above 0");
    EXPECT_EQ(run.row_counts.dropped[1].reason, "dead below 0 or above n");
    EXPECT_EQ(run.row_counts.dropped[2].reason, "dose 0 (control group, not fitted)");
    EXPECT_EQ(run.row_counts.dropped[2].rows, 7u);
}

TEST(Controls, NoControlRowsLeaveEveryMethodAsIgnore) {
    const auto f = load_fixture("natural_mortality_reference.json")["abbott"];
    DoseTable df = abbott_table(f, txt("T"));
    df = df.filtered({true, true, true, true, true, true, false, false});
    const ProbitRun plain = compute_probit_glm(df);
    for (NaturalMortality m : {NaturalMortality::Abbott, NaturalMortality::Estimate}) {
        const ProbitRun run = compute_probit_glm(df, natural(m));
        const auto& r = run.results.at("T");
        EXPECT_FALSE(r.controls);
        EXPECT_FALSE(r.natural_mortality);
        EXPECT_EQ(r.b0, plain.results.at("T").b0);
        EXPECT_EQ(r.b1, plain.results.at("T").b1);
    }
}

TEST(Abbott, HandComputedCountsAndRsFitOfThem) {
    const auto f = load_fixture("natural_mortality_reference.json")["abbott"];
    const auto n = vec(f["n"]), dead = vec(f["dead"]), hand = vec(f["corrected_dead"]);
    for (Eigen::Index i = 0; i < n.size(); ++i)
        EXPECT_NEAR(abbott_dead(dead[i], n[i], 0.1), hand[i], 1e-12) << "group " << i;
    EXPECT_EQ(abbott_dead(20, 20, 0.1), 20.0);  // limited to [0, n] at both ends
    EXPECT_EQ(abbott_dead(0, 20, 0.1), 0.0);

    // own controls (label "T") and shared ones (label "control") give the same analysis
    for (const Cell& label : {txt("T"), txt("control")}) {
        const ProbitRun run =
            compute_probit_glm(abbott_table(f, label), natural(NaturalMortality::Abbott));
        const TreatmentResult& r = run.results.at("T");
        ASSERT_TRUE(r.controls);
        EXPECT_DOUBLE_EQ(r.controls->mortality(), 0.1);
        // the line by maximum likelihood on the original counts with C fixed at 0.1
        const auto ml = load_fixture(
            "natural_joint_reference.json")["controls10"]["abbott"]["per_treatment"]["T"]["fit"];
        const Eigen::VectorXd b = vec(ml["coefficients"]);
        const Eigen::MatrixXd V = mat(ml["covariance"]);
        expect_rel(r.b0, b[0], 1e-7, "b0");
        expect_rel(r.b1, b[1], 1e-7, "b1");
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) expect_rel(r.fit.covariance(i, j), V(i, j), 1e-6, "V");
        expect_rel(r.lr_stat, ml["deviance"].get<double>(), 1e-7, "deviance");
        expect_rel(r.pearson_chi2, ml["pearson"].get<double>(), 1e-6, "pearson");
        // the corrected counts are what the plot and the report see; the joint models take
        // the original counts with the controls
        const DoseTable data = treatment_data(r);
        const Column& d = *data.column("dead");
        for (Eigen::Index i = 0; i < hand.size(); ++i) EXPECT_NEAR(d.reals[i], hand[i], 1e-12);
        EXPECT_EQ(run.df_parsed->column("dead")->reals[1], 5.0);
        EXPECT_EQ(r.trials, 120);
        EXPECT_TRUE(r.data_corrected);
    }
}

TEST(Abbott, ControlsThatAllDiedAreAnErrorNamingTheTreatment) {
    const DoseTable df = table_of({{txt("Neem"), num(0), num(10), num(10)},
                                   {txt("Neem"), num(1), num(10), num(3)},
                                   {txt("Neem"), num(2), num(10), num(6)}});
    EXPECT_NO_THROW(compute_probit_glm(df));
    for (NaturalMortality m : {NaturalMortality::Abbott, NaturalMortality::Estimate}) {
        try {
            compute_probit_glm(df, natural(m));
            ADD_FAILURE() << "no error";
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find("Treatment 'Neem'"), std::string::npos)
                << e.what();
        }
    }
}

TEST(Estimate, TheRunCarriesCAndCorrectsTheData) {
    const auto f = load_fixture("natural_mortality_reference.json")["estimate"];
    const ProbitRun run =
        compute_probit_glm(abbott_table(f, txt("T")), natural(NaturalMortality::Estimate));
    const TreatmentResult& r = run.results.at("T");
    const Eigen::VectorXd par = vec(f["probit"]["par"]), se = vec(f["probit"]["se"]);
    ASSERT_TRUE(r.natural_mortality);
    expect_rel(r.b0, par[0], 1e-5, "b0");
    expect_rel(r.b1, par[1], 1e-5, "b1");
    expect_rel(r.natural_mortality->first, par[2], 1e-5, "C");
    expect_rel(r.natural_mortality->second, se[2], 1e-4, "se C");
    // LCx on the corrected scale: F(b0 + b1 x) = 0.5 at x = -b0 / b1
    expect_rel(r.LC50[0], std::pow(10.0, -par[0] / par[1]), 1e-5, "LC50");
    const double C = par[2];
    const auto dead = vec(f["dead"]), n = vec(f["n"]);
    for (Eigen::Index i = 0; i < n.size(); ++i)
        EXPECT_NEAR(treatment_data(r).column("dead")->reals[i],
                    n[i] * std::clamp((dead[i] / n[i] - C) / (1 - C), 0.0, 1.0), 1e-3);
}

// Control rows inside a fitted C are used rows; set aside (ignored, Abbott's fixed C, or no
// treatment to serve) they stay among the dropped.
TEST(Estimate, ControlRowsInTheFitCountAsUsed) {
    const auto f = load_fixture("natural_mortality_reference.json")["estimate"];
    const std::size_t controls = f["control_n"].size();
    const struct {
        NaturalMortality method;
        const char* control_label;
        std::size_t dropped;
    } cases[] = {{NaturalMortality::Ignore, "T", controls},
                 {NaturalMortality::Abbott, "T", controls},
                 {NaturalMortality::Estimate, "T", 0},
                 {NaturalMortality::Estimate, "Z", controls}};  // serve no treatment
    for (const auto& c : cases) {
        const ProbitRun run =
            compute_probit_glm(abbott_table(f, txt(c.control_label)), natural(c.method));
        SCOPED_TRACE(natural_mortality_label(c.method) + std::string(" / ") + c.control_label);
        EXPECT_EQ(run.row_counts.read, f["n"].size() + controls);
        EXPECT_EQ(run.row_counts.dropped_total(), c.dropped);
        if (c.dropped > 0) {
            ASSERT_EQ(run.row_counts.dropped.size(), 1u);
            EXPECT_EQ(run.row_counts.dropped[0].reason, "dose 0 (control group, not fitted)");
        } else {
            EXPECT_TRUE(run.row_counts.dropped.empty());
        }
    }
}

TEST(NaturalMortalityChoice, NamesAndLabels) {
    const std::pair<NaturalMortality, const char*> labels[] = {
        {NaturalMortality::Ignore, "Ignore"},
        {NaturalMortality::Abbott, "Abbott (from controls)"},
        {NaturalMortality::Estimate, "Estimate (maximum likelihood)"}};
    for (const auto& [m, label] : labels) {
        EXPECT_STREQ(natural_mortality_label(m), label);
        EXPECT_EQ(natural_mortality_from_name(natural_mortality_name(m)), m);
        EXPECT_EQ(natural_mortality_from_name(label), m);
    }
    EXPECT_FALSE(natural_mortality_from_name("abbot"));
    EXPECT_EQ(natural_mortality_methods().front(), NaturalMortality::Ignore);
    EXPECT_TRUE(MethodChoices{}.is_default());
    EXPECT_FALSE(natural(NaturalMortality::Abbott).is_default());
}

}  // namespace
