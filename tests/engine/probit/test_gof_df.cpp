// The degrees of freedom of the goodness of fit: distinct doses - 2 (default) or rows -
// parameters, on a seeded set with twelve replicates per dose whose reference values come from
// fixtures/gof_replicates.R.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::load_fixture;

namespace {

DoseTable replicate_table(const nlohmann::json& f) {
    std::vector<Cell> replicate;
    for (const auto& r : f["replicate"]) replicate.emplace_back(r.get<std::string>());
    DoseTable t;
    t.add_column(Column::real("dose", f["dose"].get<std::vector<double>>()));
    t.add_column(Column::real("n", f["n"].get<std::vector<double>>()));
    t.add_column(Column::real("dead", f["dead"].get<std::vector<double>>()));
    t.add_column(Column::mixed("replicate", std::move(replicate)));
    return t;
}

MethodChoices choices(LimitsMethod limits, GofDf gof) {
    MethodChoices m;
    m.limits = limits;
    m.gof_df = gof;
    return m;
}

}  // namespace

TEST(GofDf, ReplicateRowsTestedOnDosesOrOnRowsAgainstR) {
    const nlohmann::json f = load_fixture("gof_replicates.json");
    const DoseTable t = replicate_table(f);
    struct Case {
        LimitsMethod limits;
        GofDf gof;
        const char* expected;  // the fixture's record
        bool fit_ok;
    } cases[] = {
        {LimitsMethod::Wald, GofDf::Doses, "doses", false},
        {LimitsMethod::Wald, GofDf::Rows, "rows", true},
        // fiducial limits test on rows - parameters whichever rule is chosen
        {LimitsMethod::Fiducial, GofDf::Doses, "rows", true},
        {LimitsMethod::Fiducial, GofDf::Rows, "rows", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(limits_name(c.limits)) + ", " + gof_df_name(c.gof));
        const ProbitRun run = compute_probit_glm(t, choices(c.limits, c.gof));
        ASSERT_EQ(run.results.size(), 1u);
        const TreatmentResult& r = run.results.begin()->second;
        const nlohmann::json& want = f[c.expected];
        EXPECT_EQ(r.gof_df, want["df"].get<int>());
        EXPECT_NEAR(r.pearson_chi2, f["pearson"].get<double>(), 1e-6);
        EXPECT_NEAR(r.lr_stat, f["deviance"].get<double>(), 1e-6);
        EXPECT_NEAR(r.gof_p_pearson, want["p_pearson"].get<double>(), 1e-8);
        EXPECT_NEAR(r.gof_p_lr, want["p_lr"].get<double>(), 1e-8);
        EXPECT_EQ(r.fit_ok, c.fit_ok);
    }
}

TEST(GofDf, OnlyTheGoodnessOfFitChanges) {
    const DoseTable t = replicate_table(load_fixture("gof_replicates.json"));
    const ProbitRun doses = compute_probit_glm(t);
    const ProbitRun rows = compute_probit_glm(t, choices(LimitsMethod::Wald, GofDf::Rows));
    const TreatmentResult& a = doses.results.begin()->second;
    const TreatmentResult& b = rows.results.begin()->second;
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.g, b.g);
    const LcTable da = lc_tables_of(a).dose, db = lc_tables_of(b).dose;
    ASSERT_EQ(da.size(), 35u);
    ASSERT_EQ(db.size(), 35u);
    for (std::size_t i = 0; i < da.size(); ++i) {
        EXPECT_EQ(da[i].value, db[i].value);
        EXPECT_EQ(da[i].ci_lo, db[i].ci_lo);
        EXPECT_EQ(da[i].ci_hi, db[i].ci_hi);
    }
    // the summary row differs in DF, the two p-values and the verdict only
    ASSERT_EQ(doses.tox_df.columns.size(), rows.tox_df.columns.size());
    for (std::size_t k = 0; k < doses.tox_df.columns.size(); ++k) {
        const Column& c = doses.tox_df.columns[k];
        const std::string name = cell_text(c.name);
        const bool gof = name == "DF" || name == "GOF" || name.rfind("Pearson", 0) == 0 ||
                         name.rfind("LR", 0) == 0;
        if (gof) continue;
        EXPECT_EQ(cell_text(c.cell(0)), cell_text(rows.tox_df.columns[k].cell(0))) << name;
    }
}

TEST(GofDf, NamesAndTheMethodRecord) {
    EXPECT_STREQ(gof_df_name(GofDf::Doses), "doses");
    EXPECT_STREQ(gof_df_name(GofDf::Rows), "rows");
    EXPECT_STREQ(gof_df_label(GofDf::Doses), "distinct doses \u2212 2");
    EXPECT_STREQ(gof_df_label(GofDf::Rows), "rows \u2212 parameters");
    for (GofDf d : gof_df_rules()) {
        EXPECT_EQ(gof_df_from_name(gof_df_name(d)), d);
        EXPECT_EQ(gof_df_from_name(gof_df_label(d)), d);
    }
    EXPECT_FALSE(gof_df_from_name("row"));
    EXPECT_EQ(gof_df_rules().front(), GofDf::Doses);

    // the default rule adds nothing to the method record; "rows" is named after the others
    const MethodChoices plain;
    EXPECT_TRUE(plain.is_default());
    EXPECT_EQ(method_entries(plain).size(), 2u);
    const MethodChoices by_rows = choices(LimitsMethod::Wald, GofDf::Rows);
    EXPECT_FALSE(by_rows.is_default());
    const auto entries = method_entries(by_rows);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].key, "gof_df");
    EXPECT_EQ(entries[2].value, "rows");
    EXPECT_EQ(
        method_line(by_rows),
        "Link: Probit   Limits: Wald (z = 1.96)   Goodness-of-fit df: rows \u2212 parameters");
    EXPECT_EQ(effective_gof_df(plain), GofDf::Doses);
    EXPECT_EQ(effective_gof_df(choices(LimitsMethod::Fiducial, GofDf::Doses)), GofDf::Rows);
}
