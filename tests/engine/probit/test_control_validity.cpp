// Control validity under each guideline: the verdict on a control group, the WHO rule's
// correction of the fits (the corrected and uncorrected LC50 against R's glm:
// fixtures/observed_expected_reference.R) and the summary's columns.

#include <gtest/gtest.h>

#include "engine/probit/control_validity.h"
#include "engine/probit/number_format.h"
#include "engine/probit/probit.h"
#include "engine/session/analysis_session.h"
#include "engine/session/method_choices.h"
#include "tests/engine/dose_columns.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::load_fixture;

namespace {

ControlGroup group(double dead, double n) {
    ControlGroup g;
    g.rows = {0};
    g.dead = dead;
    g.n = n;
    return g;
}

TEST(ControlValidity, VerdictOfEachGuideline) {
    const ControlGuideline none{}, oecd{Guideline::Oecd}, epa{Guideline::Epa}, who{Guideline::Who},
        custom{Guideline::Custom, 12.5};
    const struct {
        ControlGuideline g;
        double dead, n;
        bool valid, abbott;
        const char* text;
    } cases[] = {
        {none, 7, 50, false, false, ""},
        {oecd, 5, 50, true, false, "valid"},  // exactly 10 %
        {oecd, 7, 50, false, false, "invalid: control mortality 14 % > 10 %"},
        {oecd, 1, 3, false, false, "invalid: control mortality 33.33 % > 10 %"},
        {epa, 5, 50, true, false, "valid"},  // survival exactly 90 %
        {epa, 7, 50, false, false, "invalid: control survival 86 % < 90 %"},
        {who, 2, 50, true, false, "valid"},
        {who, 5, 100, true, true, "valid: Abbott's correction (control mortality 5 %)"},
        {who, 10, 50, true, true, "valid: Abbott's correction (control mortality 20 %)"},
        {who, 21, 100, false, false, "invalid: control mortality 21 % > 20 %"},
        {custom, 6, 48, true, false, "valid"},  // 12.5 %
        {custom, 13, 100, false, false, "invalid: control mortality 13 % > 12.5 %"},
    };
    for (const auto& c : cases) {
        const ControlGroup g = group(c.dead, c.n);
        const ControlVerdict v = control_verdict(c.g, &g);
        EXPECT_EQ(v.checked, c.g.kind != Guideline::None) << c.text;
        EXPECT_EQ(v.valid, c.valid) << c.text;
        EXPECT_EQ(v.abbott, c.abbott) << c.text;
        EXPECT_EQ(v.text, c.text);
    }
    for (const ControlGuideline& g : {oecd, epa, who, custom}) {
        const ControlVerdict v = control_verdict(g, nullptr);
        EXPECT_FALSE(v.valid);
        EXPECT_EQ(v.text, "invalid: no control group");
    }
}

TEST(ControlValidity, NamesLabelsAndEntries) {
    const struct {
        const char* name;
        std::optional<ControlGuideline> g;
    } cases[] = {
        {"none", ControlGuideline{}},
        {"oecd", ControlGuideline{Guideline::Oecd}},
        {"epa", ControlGuideline{Guideline::Epa}},
        {"who", ControlGuideline{Guideline::Who}},
        {"custom:15", ControlGuideline{Guideline::Custom, 15}},
        {"custom=2.5", ControlGuideline{Guideline::Custom, 2.5}},
        {"OECD 202/203 (control mortality \u2264 10 %)", ControlGuideline{Guideline::Oecd}},
        {"custom:", std::nullopt},
        {"custom:100", std::nullopt},
        {"custom:-1", std::nullopt},
        {"custom:10x", std::nullopt},
        {"iso", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(guideline_from_name(c.name), c.g) << c.name;
    for (const ControlGuideline& g : guidelines()) {
        EXPECT_EQ(guideline_from_name(guideline_name(g)), g) << guideline_name(g);
        if (g.kind != Guideline::Custom) {
            EXPECT_EQ(guideline_from_name(guideline_label(g)), g);
        }
    }
    MethodChoices m;
    EXPECT_TRUE(m.is_default());
    EXPECT_EQ(method_line(m).find("Guideline"), std::string::npos);
    m.guideline = {Guideline::Custom, 12.5};
    EXPECT_FALSE(m.is_default());
    EXPECT_EQ(method_entries(m).back().key, "guideline");
    EXPECT_EQ(method_entries(m).back().value, "custom:12.5");
    EXPECT_EQ(method_entries(m).back().label, "Custom (control mortality \u2264 12.5 %)");
}

// Treatment "T" of the fixture's Abbott case (control group 6 of 50, 12 %) and "U", the same
// doses with controls 1 of 50 (2 %).
DoseTable who_table(const nlohmann::json& c) {
    std::vector<Cell> t, d, n, k;
    for (const std::string label : {"T", "U"}) {
        for (std::size_t i = 0; i < c["dose"].size(); ++i) {
            t.emplace_back(label);
            d.emplace_back(c["dose"][i].get<double>());
            n.emplace_back(c["n"][i].get<double>());
            k.emplace_back(c["dead"][i].get<double>());
        }
        t.emplace_back(label);
        d.emplace_back(0.0);
        n.emplace_back(50.0);
        k.emplace_back(label == "T" ? 6.0 : 1.0);
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

TEST(ControlValidity, WhoRuleCorrectsByTheVerdictAndKeepsTheUncorrectedLc50) {
    const auto f = load_fixture("observed_expected_reference.json");
    const double corrected = f["abbott_lc50"], plain = f["plain_lc50"];
    const struct {
        Guideline kind;
        NaturalMortality natural;
        bool t_corrected, u_corrected;
    } cases[] = {
        // the WHO rule decides, whatever the natural-mortality choice
        {Guideline::Who, NaturalMortality::Ignore, true, false},
        {Guideline::Who, NaturalMortality::Estimate, true, false},
        // the other rules only judge
        {Guideline::Oecd, NaturalMortality::Ignore, false, false},
        {Guideline::Oecd, NaturalMortality::Abbott, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(guideline_name({c.kind}) + " " + natural_mortality_name(c.natural));
        MethodChoices m;
        m.guideline = {c.kind};
        m.natural = c.natural;
        AnalysisSession s;
        s.study.set(StudyField::Unit, "mg/L");
        ASSERT_FALSE(s.run_analysis(who_table(f["abbott"]), m));
        const TreatmentResult& t = s.results.at("T");
        const TreatmentResult& u = s.results.at("U");
        EXPECT_EQ(t.data_corrected, c.t_corrected);
        EXPECT_EQ(u.data_corrected, c.u_corrected);
        expect_rel(t.LC50[0], c.t_corrected ? corrected : plain, 1e-6, "T's LC50");
        EXPECT_EQ(t.uncorrected_LC50.has_value(), c.t_corrected);
        if (t.uncorrected_LC50) expect_rel((*t.uncorrected_LC50)[0], plain, 1e-6, "uncorrected");
        EXPECT_TRUE(t.control_note.empty());
        EXPECT_TRUE(u.control_note.empty());
        // the summary: unit in the LC headings, the verdicts, the uncorrected LC50 when corrected
        const auto& cols = s.tox_df.columns;
        EXPECT_EQ(std::get<std::string>(cols[7].name), "LC50 (mg/L) (95% CI)");
        EXPECT_EQ(std::get<std::string>(cols[8].name), "LC90 (mg/L) (95% CI)");
        ASSERT_EQ(cols.size(), c.t_corrected ? 14u : 13u);
        EXPECT_EQ(std::get<std::string>(cols[12].name), "Control validity");
        EXPECT_EQ(cols[12].text_at(0), c.kind == Guideline::Who
                                           ? "valid: Abbott's correction (control mortality 12 %)"
                                           : "invalid: control mortality 12 % > 10 %");
        EXPECT_EQ(cols[12].text_at(1), "valid");
        if (c.t_corrected) {
            EXPECT_EQ(std::get<std::string>(cols[13].name), "LC50 (mg/L) uncorrected (95% CI)");
            EXPECT_EQ(cols[13].text_at(0).substr(0, 5), fmt_g(plain, 4).substr(0, 5));
            EXPECT_EQ(cols[13].text_at(1).empty(), !c.u_corrected);
        }
        // under the WHO rule the joint models fit the corrected treatment with its C and the
        // other without, and no note calls that one uncorrected for want of controls
        s.compute_comparisons(true);
        if (c.kind == Guideline::Who) {
            EXPECT_TRUE(s.combo->control_notes.empty());
            EXPECT_EQ(s.combo->models.at("full").natural_C.size(), 1u);
        }
    }
}

TEST(ControlValidity, DefaultRunKeepsTheTwelveColumns) {
    const auto f = load_fixture("observed_expected_reference.json");
    AnalysisSession s;
    ASSERT_FALSE(s.run_analysis(who_table(f["abbott"]), MethodChoices{}));
    ASSERT_EQ(s.tox_df.columns.size(), 12u);
    EXPECT_EQ(std::get<std::string>(s.tox_df.columns[7].name), "LC50 (95% CI)");
    EXPECT_FALSE(s.results.at("T").uncorrected_LC50);
}

}  // namespace
