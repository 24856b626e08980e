// Observed against expected per dose group: the expected proportions and Pearson residuals
// against R's fitted() and residuals(type = "pearson") (fixtures/observed_expected_reference.R),
// the corrected proportions against Abbott's formula, the flag at |r| > 2.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/probit/probit.h"
#include "engine/session/observed_expected.h"
#include "tests/engine/dose_columns.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::load_fixture;

namespace {

// The case's rows as treatment "T", with its replicate column and control rows when given.
DoseTable table_of(const nlohmann::json& c,
                   const std::vector<std::pair<double, double>>& controls) {
    std::vector<Cell> t, d, n, k, rep;
    const Cell label = std::string("T");
    for (std::size_t i = 0; i < c["dose"].size(); ++i) {
        t.push_back(label);
        d.push_back(c["dose"][i].get<double>());
        n.push_back(c["n"][i].get<double>());
        k.push_back(c["dead"][i].get<double>());
        if (c.contains("replicate")) rep.emplace_back(c["replicate"][i].get<double>());
    }
    for (const auto& [dead, total] : controls) {
        t.push_back(label);
        d.push_back(0.0);
        n.push_back(total);
        k.push_back(dead);
    }
    DoseTable df =
        tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
    if (c.contains("replicate")) df.add_column(Column::mixed("replicate", rep));
    return df;
}

struct Case {
    const char* name;
    LinkKind link;
    NaturalMortality natural;
    std::vector<std::pair<double, double>> controls;  // dead, n
    std::vector<bool> flagged;
};

TEST(ObservedExpected, MatchesRFittedAndPearsonResiduals) {
    const auto f = load_fixture("observed_expected_reference.json");
    const std::vector<Case> cases = {
        {"probit", LinkKind::Probit, NaturalMortality::Ignore, {}, {0, 0, 0, 1, 1, 0}},
        {"logit", LinkKind::Logit, NaturalMortality::Ignore, {}, {0, 0, 0, 1, 1, 0}},
        {"replicates", LinkKind::Probit, NaturalMortality::Ignore, {}, std::vector<bool>(8)},
        // the control group is its own rows, not one of the table's dose groups
        {"abbott", LinkKind::Probit, NaturalMortality::Abbott, {{6, 50}}, std::vector<bool>(5)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto& c = f[k.name];
        MethodChoices m;
        m.link = k.link;
        m.natural = k.natural;
        const ProbitRun run = compute_probit_glm(table_of(c, k.controls), m);
        const std::vector<ObservedRow> rows = observed_rows(run.results.at("T"));
        ASSERT_EQ(rows.size(), c["fitted"].size());
        const bool corrected = k.natural != NaturalMortality::Ignore;
        EXPECT_EQ(has_corrected_column(run.results.at("T")), corrected);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double n = c["n"][i], dead = c["dead"][i], P = c["fitted"][i];
            EXPECT_EQ(rows[i].dose, c["dose"][i].get<double>());
            EXPECT_EQ(rows[i].n, n);
            EXPECT_EQ(rows[i].dead, dead);
            EXPECT_DOUBLE_EQ(rows[i].observed, dead / n);
            expect_rel(rows[i].expected, P, 1e-7, "expected " + std::to_string(i));
            expect_rel(rows[i].expected_dead, n * P, 1e-7, "expected dead " + std::to_string(i));
            expect_rel(rows[i].residual, c["pearson"][i].get<double>(), 1e-6,
                       "residual " + std::to_string(i));
            EXPECT_EQ(rows[i].flagged, k.flagged[i]) << i;
            EXPECT_EQ(residual_flag_text(rows[i]), k.flagged[i] ? "|r| > 2" : "") << i;
            if (corrected) {
                const double C = f["abbott_C"];
                EXPECT_NEAR(rows[i].corrected, std::max(0.0, (dead / n - C) / (1 - C)), 1e-15);
            } else {
                EXPECT_TRUE(std::isnan(rows[i].corrected));
            }
        }
    }
}

TEST(ObservedExpected, HeadingsNameTheCorrectedColumnOnlyWhenCorrected) {
    EXPECT_EQ(observed_headings(false),
              (std::vector<std::string>{"Dose", "n", "Dead", "Observed", "Expected",
                                        "Expected dead", "Pearson residual", "Flag"}));
    EXPECT_EQ(observed_headings(true).at(4), "Corrected");
    EXPECT_EQ(observed_headings(true).size(), 9u);
}

TEST(ObservedExpected, RecordWithoutRowsHasNone) {
    EXPECT_TRUE(observed_rows(TreatmentResult{}).empty());
}

}  // namespace
