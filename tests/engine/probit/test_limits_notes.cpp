// Limits that do not exist, or say little, when a slope is not significant: Fieller's set of a
// ratio or of a lethal concentration is unbounded once g = c^2 var(b) / b^2 >= 1, and such
// limits read NA with the reason beside them; and statistics of an exact fit never fall below 0.
// Against fixtures/limits_notes_reference.R (R 4.2.2 glm; g, the roots and the delta ratio
// formed there from the formulas).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/limits_notes.h"
#include "engine/probit/number_format.h"
#include "engine/probit/probit.h"
#include "engine/session/result_texts.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

constexpr double kRel = 1e-6;

const nlohmann::json& reference() {
    static const nlohmann::json j = load_fixture("limits_notes_reference.json");
    return j;
}

MethodChoices choices(const nlohmann::json& c) {
    MethodChoices m;
    m.link = *Link::from_name(c.at("link").get<std::string>());
    if (c.contains("limits")) m.limits = *limits_from_name(c.at("limits").get<std::string>());
    return m;
}

std::string trace(const nlohmann::json& c) {
    return c.value("name", std::string()) + " " + c.at("link").get<std::string>() + " " +
           c.value("limits", std::string("wald"));
}

void expect_near(double got, const nlohmann::json& want, const std::string& what) {
    const double w = number(want);
    EXPECT_NEAR(got, w, kRel * std::abs(w)) << what;
}

// The table as it is loaded: treatment (when given), dose, n, dead.
DoseTable raw_table(const nlohmann::json& c) {
    DoseTable t;
    if (c.contains("treatment"))
        t.add_column(Column::mixed("treatment", [&] {
            std::vector<Cell> tr;
            for (const auto& v : c.at("treatment")) tr.emplace_back(v.get<std::string>());
            return tr;
        }()));
    t.add_column(Column::real("dose", c.at("dose").get<std::vector<double>>()));
    t.add_column(Column::real("n", c.at("n").get<std::vector<double>>()));
    t.add_column(Column::real("dead", c.at("dead").get<std::vector<double>>()));
    return t;
}

}  // namespace

TEST(LimitsNotes, NoteTexts) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {unbounded_ratio_note(1.4066873),
         "slope not significant: Fieller limits unbounded (g = 1.41)"},
        {unbounded_ratio_note(2.0), "slope not significant: Fieller limits unbounded (g = 2.0)"},
        {no_fiducial_limits_note(3.7), "g = 3.7 \u2265 1: slope not significant at 95 %"},
        {no_fiducial_limits_note(1.4052e8), "g = 1.41e+08 \u2265 1: slope not significant at 95 %"},
        {slope_not_significant_note(0.99957), "slope not significant (p = 1.0): LC not estimable"},
        {slope_not_significant_note(0.2315), "slope not significant (p = 0.23): LC not estimable"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(fieller_unbounded(1.0));
    EXPECT_FALSE(fieller_unbounded(0.999));
    EXPECT_FALSE(fieller_unbounded(std::nan("")));
}

TEST(LimitsNotes, FiellerRatioAgainstR) {
    ASSERT_EQ(reference().at("joint").size(), 8u);
    for (const auto& j : reference().at("joint")) {
        SCOPED_TRACE(trace(j));
        CombinedFit c =
            fit_combined_models(fixture_table(j), std::string("treatment"), true, choices(j));
        ASSERT_TRUE(c.tests);
        c.tests->parallelism.p = 0.5;  // the Fieller method, whatever the test decided
        const RatioTable t = ratios_table(std::string("treatment"), &c, {0.5, 0.9}, "A");
        ASSERT_EQ(t.size(), 2u);
        const double g = number(j.at("g"));
        for (const RatioRow& row : t) {
            expect_near(row.ratio, j.at("ratio"), "ratio");
            if (g >= 1) {
                // the roots bound the gap the set leaves out, not an interval of the ratio
                EXPECT_TRUE(std::isnan(row.ci_lo) && std::isnan(row.ci_hi));
                EXPECT_EQ(row.limits_note, unbounded_ratio_note(g));
            } else {
                expect_near(row.ci_lo, j.at("roots").at(0), "lower");
                expect_near(row.ci_hi, j.at("roots").at(1), "upper");
                EXPECT_EQ(row.limits_note, "");
            }
        }
    }
}

TEST(LimitsNotes, UnboundedFiellerRowAsShown) {
    const auto& j = reference().at("joint").at(0);  // weak slope, probit, Wald
    ASSERT_EQ(trace(j), "weak_slope probit wald");
    const CombinedFit c = fit_combined_models(fixture_table(j), std::string("treatment"), true);
    ASSERT_TRUE(c.tests && test_accepted(c.tests->parallelism.p));
    const RatioTable t = ratios_table(std::string("treatment"), &c, {0.5});
    ASSERT_EQ(t.size(), 1u);
    // before: 0.1426 with the limits 0.8926–1.232e+04, which leave the estimate out
    EXPECT_EQ(ratio_row(t[0]),
              (TextRow{"LC50", "A", "B", "0.1426", "NA", METHOD_FIELLER,
                       std::string(NOTE_FIELLER) +
                           "; slope not significant: Fieller limits unbounded (g = 1.41)"}));
}

TEST(LimitsNotes, DeltaRatioWithoutFiducialLimitsOfItsLines) {
    for (const auto& j : reference().at("joint")) {
        SCOPED_TRACE(trace(j));
        const MethodChoices m = choices(j);
        CombinedFit c = fit_combined_models(fixture_table(j), std::string("treatment"), true, m);
        ASSERT_TRUE(c.tests);
        c.tests->parallelism.p = 0.01;  // the delta method
        const RatioTable t = ratios_table(std::string("treatment"), &c, {0.5}, "A");
        ASSERT_EQ(t.size(), 1u);
        expect_near(t[0].ratio, j.at("delta50"), "ratio");
        std::string notes;
        const char* levels[] = {"A", "B"};
        for (int i = 0; i < 2; ++i) {
            const double g = number(j.at("g_lines").at(i));
            if (m.limits == LimitsMethod::Fiducial && g >= 1)
                notes += (notes.empty() ? "" : "; ") + std::string(levels[i]) + ": " +
                         no_fiducial_limits_note(g);
        }
        EXPECT_EQ(t[0].limits_note, notes);
        // Wald limits are kept; fiducial ones exist only when both lines have them
        EXPECT_EQ(std::isnan(t[0].ci_lo), !notes.empty());
        EXPECT_EQ(std::isnan(t[0].ci_hi), !notes.empty());
    }
}

TEST(LimitsNotes, PerTreatmentNotesAgainstR) {
    for (const char* part : {"joint", "single"}) {
        for (const auto& j : reference().at(part)) {
            SCOPED_TRACE(trace(j));
            const MethodChoices m = choices(j);
            const ProbitRun run = compute_probit_glm(raw_table(j), m);
            ASSERT_EQ(run.results.size(), j.at("slope").size());
            std::size_t i = 0;
            for (const auto& [label, r] : run.results) {
                SCOPED_TRACE(label);
                // a flat likelihood fixes the slope only to a fraction of its standard error
                EXPECT_NEAR(r.b1, number(j.at("slope").at(i)),
                            kRel * number(j.at("slope_se").at(i)));
                const double p = number(j.at("slope_p").at(i));
                const double g = number(j.at("g_fiducial").at(i));
                ++i;
                if (m.limits == LimitsMethod::Fiducial) {
                    EXPECT_EQ(r.limits_absent, g >= 1);
                    EXPECT_EQ(r.limits_note, g >= 1 ? no_fiducial_limits_note(g) : "");
                    if (g < 1) continue;
                    EXPECT_TRUE(std::isnan(r.LC50[1]) && std::isnan(r.LC90[2]));
                    // "3.781 (NA–NA)" where it read "3.781 (nan–nan)"
                    const std::string cell = cell_text(run.tox_df.columns.at(7).cell(i - 1));
                    EXPECT_EQ(cell, fmt_g(r.LC50[0], 4) + " (NA\u2013NA)");
                } else {
                    expect_near(r.params_table[1].p, j.at("slope_p").at(i - 1), "slope p");
                    EXPECT_FALSE(r.limits_absent);
                    EXPECT_EQ(r.limits_note, p >= 0.05 ? slope_not_significant_note(p) : "");
                    // the Wald limits stay as they were (0 and inf for the flat slope)
                    EXPECT_FALSE(std::isnan(r.LC50[1]) || std::isnan(r.LC50[2]));
                }
            }
        }
    }
}

TEST(LimitsNotes, FlatSlopeNote) {
    const auto& j = reference().at("single").at(0);
    const ProbitRun run = compute_probit_glm(raw_table(j));
    EXPECT_EQ(run.results.begin()->second.limits_note,
              "slope not significant (p = 1.0): LC not estimable");
}

TEST(LimitsNotes, ExactFitStatisticsNotBelowZero) {
    bool met_negative = false;  // R's own deviance of these fits may round either way
    for (const auto& j : reference().at("exact")) {
        SCOPED_TRACE(trace(j) + " " + j.at("dead").dump());
        const ProbitRun run = compute_probit_glm(raw_table(j), choices(j));
        const TreatmentResult& r = run.results.begin()->second;
        EXPECT_GE(r.lr_stat, 0.0);
        EXPECT_GE(r.fit.deviance, 0.0);
        EXPECT_GE(r.pearson_chi2, 0.0);
        EXPECT_NEAR(r.lr_stat, number(j.at("deviance")), 1e-12);
        const std::string cell = cell_text(run.tox_df.columns.at(10).cell(0));
        EXPECT_NE(cell.front(), '-') << cell;
        met_negative = met_negative || r.lr_stat == 0.0;
    }
    EXPECT_TRUE(met_negative);
}
