// Limits at a chosen confidence level and lethal concentrations at extra levels: Wald limits
// with the normal quantile of the level (1.96 only at 95 %), fiducial limits with Student's t of
// the level under Finney's rule, the ratios' limits at the level, and the extra levels after
// the 35 of both tables. Against fixtures/confidence_reference.R (R 4.2.2 glm, qnorm and qt).

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/limits_notes.h"
#include "engine/probit/probit.h"
#include "engine/session/result_texts.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using namespace tovarin::testing;

namespace {

constexpr double kRel = 1e-7;

const nlohmann::json& reference() {
    static const nlohmann::json j = load_fixture("confidence_reference.json");
    return j;
}

MethodChoices choices(const nlohmann::json& c) {
    MethodChoices m;
    m.limits = *limits_from_name(c.at("limits").get<std::string>());
    m.confidence = number(c.at("confidence"));
    m.lc_levels = c.at("lc_levels").get<std::vector<double>>();
    return m;
}

DoseTable raw_table(const nlohmann::json& c) {
    DoseTable t;
    std::vector<Cell> tr;
    for (const auto& v : c.at("treatment")) tr.emplace_back(v.get<std::string>());
    t.add_column(Column::mixed("treatment", tr));
    t.add_column(Column::real("dose", c.at("dose").get<std::vector<double>>()));
    t.add_column(Column::real("n", c.at("n").get<std::vector<double>>()));
    t.add_column(Column::real("dead", c.at("dead").get<std::vector<double>>()));
    return t;
}

void expect_rel(double got, const nlohmann::json& want, const std::string& what) {
    const double w = want.get<double>();
    EXPECT_NEAR(got, w, kRel * std::abs(w)) << what;
}

std::string trace(const nlohmann::json& c) {
    return c.at("name").get<std::string>() + " " + c.at("limits").get<std::string>() + " " +
           std::to_string(number(c.at("confidence")));
}

}  // namespace

TEST(Confidence, LimitsAndExtraLevelsAgainstR) {
    ASSERT_EQ(reference().at("cases").size(), 6u);
    for (const auto& c : reference().at("cases")) {
        SCOPED_TRACE(trace(c));
        const MethodChoices m = choices(c);
        const ProbitRun run = compute_probit_glm(raw_table(c), m);
        for (const auto& want : c.at("results")) {
            const std::string label = want.at("treatment").get<std::string>();
            SCOPED_TRACE(label);
            const TreatmentResult& r = run.results.at(label);
            expect_rel(r.heterogeneity.critical, want.at("critical").at(0), "critical value");
            for (int k = 0; k < 2; ++k) {
                expect_rel(r.params_table[k].low, want.at("param_low").at(k), "parameter low");
                expect_rel(r.params_table[k].high, want.at("param_high").at(k), "parameter high");
            }
            const LcTables lc = lc_tables_of(r);
            const std::size_t extra = m.lc_levels.size();
            ASSERT_EQ(lc.dose.size(), p_levels().size() + extra);
            ASSERT_EQ(lc.log.size(), lc.dose.size());
            // LC50, LC90 among the 35; the extra levels after them, in the order given
            const std::size_t rows[] = {17, 25};
            for (std::size_t k = 0; k < 2 + extra; ++k) {
                const LcRow& row = lc.dose[k < 2 ? rows[k] : p_levels().size() + k - 2];
                SCOPED_TRACE("p = " + std::to_string(row.p));
                expect_rel(row.p, want.at("p").at(k), "level");
                expect_rel(row.value, want.at("dose").at(k), "dose");
                expect_rel(row.ci_lo, want.at("lo").at(k), "lower");
                expect_rel(row.ci_hi, want.at("hi").at(k), "upper");
                EXPECT_NEAR(lc.log[&row - lc.dose.data()].value, std::log10(row.value), 1e-12);
            }
        }
        if (c.at("ratio50").is_null()) continue;
        // the ratio LC(Male) / LC(Female) at LC50 under each method
        for (const char* method : {"delta", "fieller"}) {
            SCOPED_TRACE(method);
            CombinedFit combo = fit_combined_models(*run.df_parsed, run.tcol, true, m);
            ASSERT_TRUE(combo.tests);
            combo.tests->parallelism.p = std::string(method) == "fieller" ? 0.5 : 0.01;
            const RatioTable t = ratios_table(run.tcol, &combo, {0.5}, "Female");
            ASSERT_EQ(t.size(), 1u);
            const auto& want = c.at("ratio50").at(method);
            expect_rel(t[0].ratio, want.at(0), "ratio");
            expect_rel(t[0].ci_lo, want.at(1), "ratio lower");
            expect_rel(t[0].ci_hi, want.at(2), "ratio upper");
        }
    }
}

TEST(Confidence, DefaultLevelKeepsTheFixedCriticalValue) {
    EXPECT_EQ(wald_critical(95), 1.96);
    EXPECT_EQ(upper_tail_probability(95), 0.975);
    const auto& c = reference().at("cases").at(0);
    MethodChoices m;
    const ProbitRun run = compute_probit_glm(raw_table(c), m);
    for (const auto& [label, r] : run.results) {
        EXPECT_EQ(r.heterogeneity.critical, 1.96);
        EXPECT_EQ(lc_tables_of(r).dose.size(), p_levels().size());
        EXPECT_EQ(r.params_table[1].low,
                  r.params_table[1].estimate - 1.96 * r.params_table[1].std_error);
    }
    EXPECT_EQ(run.tox_df.columns[7].name, Cell(std::string("LC50 (95% CI)")));
    m.confidence = 99;
    EXPECT_EQ(compute_probit_glm(raw_table(c), m).tox_df.columns[8].name,
              Cell(std::string("LC90 (99% CI)")));
}

TEST(Confidence, TextsOfLevels) {
    struct Case {
        std::string text;
        std::optional<double> level;
    };
    const Case cases[] = {{"99", 99.0},        {"99 %", 99.0},        {" 90% ", 90.0},
                          {"97.5", 97.5},      {"90 %", 90.0},        {"100", std::nullopt},
                          {"0", std::nullopt}, {"-5", std::nullopt},  {"abc", std::nullopt},
                          {"", std::nullopt},  {"nan", std::nullopt}, {"99,5", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(confidence_from_text(c.text), c.level) << c.text;
    EXPECT_EQ(percent_text(99.0), "99");
    EXPECT_EQ(percent_text(97.5), "97.5");

    struct Levels {
        std::string text;
        std::vector<double> levels;
        bool readable;
    };
    const Levels lists[] = {{"99.9, 99.99", {99.9, 99.99}, true},
                            {"0.1;99.9", {0.1, 99.9}, true},
                            {" 99.9  1 ", {99.9, 1.0}, true},
                            {"", {}, true},
                            {"99.9, 100", {}, false},
                            {"0", {}, false},
                            {"99.9, x", {}, false}};
    for (const Levels& l : lists) {
        if (l.readable) {
            EXPECT_EQ(lc_levels_from_text(l.text), l.levels) << l.text;
        } else {
            EXPECT_THROW(lc_levels_from_text(l.text), std::invalid_argument) << l.text;
        }
    }
    EXPECT_EQ(lc_levels_text({99.9, 99.99, 0.1}), "99.9, 99.99, 0.1");
}

TEST(Confidence, NamedInTheMethodRecordAndTheNotes) {
    MethodChoices m;
    EXPECT_TRUE(m.is_default());
    m.confidence = 99;
    m.lc_levels = {99.9, 99.99};
    EXPECT_FALSE(m.is_default());
    EXPECT_EQ(method_line(m),
              "Link: Probit   Limits: Wald (z = 1.96)   Confidence: 99 %   Extra LC levels: "
              "99.9, 99.99");
    EXPECT_EQ(no_fiducial_limits_note(3.7, 99), "g = 3.7 \u2265 1: slope not significant at 99 %");
    EXPECT_EQ(limits_heading(99, true), "99% Fiducial Limits");
    EXPECT_EQ(limits_heading(90, false), "90% Confidence Limits");
}
