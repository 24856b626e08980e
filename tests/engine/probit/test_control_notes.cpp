// A treatment that natural mortality leaves uncorrected while it corrects others: which
// treatments carry "no control group: not corrected", which ratios name such a side, and that
// nothing is said under "Ignore" or when nothing is corrected.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/probit/control_notes.h"
#include "engine/session/analysis_session.h"
#include "engine/session/result_texts.h"
#include "tests/engine/dose_columns.h"

using namespace tovarin;

namespace {

const std::string kNote = "no control group: not corrected";

// Three treatments on five doses each, then the given control rows (dose 0).
DoseTable table_with_controls(const std::vector<std::pair<std::string, double>>& controls) {
    std::vector<Cell> t, d, n, k;
    const std::map<std::string, std::vector<double>> dead = {
        {"A", {4, 7, 11, 15, 18}}, {"B", {3, 6, 10, 14, 17}}, {"C", {2, 5, 9, 13, 18}}};
    for (const auto& [label, counts] : dead)
        for (std::size_t i = 0; i < counts.size(); ++i) {
            t.emplace_back(label);
            d.emplace_back(static_cast<double>(1 << i));
            n.emplace_back(20.0);
            k.emplace_back(counts[i]);
        }
    for (const auto& [label, died] : controls) {
        t.emplace_back(label);
        d.emplace_back(0.0);
        n.emplace_back(50.0);
        k.emplace_back(died);
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

// The treatments that carry the note, in label order.
std::vector<std::string> noted(const std::map<std::string, TreatmentResult>& results) {
    std::vector<std::string> out;
    for (const auto& [label, r] : results) {
        if (r.control_note.empty()) continue;
        EXPECT_EQ(r.control_note, kNote) << label;
        out.push_back(label);
    }
    return out;
}

TEST(ControlNotes, WhichTreatmentsAreSaidToBeUncorrected) {
    using Controls = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* name;
        Controls controls;
        NaturalMortality method;
        std::vector<std::string> noted;
    };
    const Controls own_a = {{"A", 5}};
    const Case cases[] = {
        {"ignore: controls only reported", own_a, NaturalMortality::Ignore, {}},
        {"abbott: A corrected, B and C not", own_a, NaturalMortality::Abbott, {"B", "C"}},
        {"estimate: A corrected, B and C not", own_a, NaturalMortality::Estimate, {"B", "C"}},
        {"A and B own controls", {{"A", 5}, {"B", 3}}, NaturalMortality::Abbott, {"C"}},
        {"shared controls serve every treatment", {{"control", 4}}, NaturalMortality::Abbott, {}},
        {"own and shared: every treatment corrected",
         {{"A", 5}, {"", 4}},
         NaturalMortality::Estimate,
         {}},
        {"no controls at all: nothing corrected", {}, NaturalMortality::Abbott, {}},
        {"no controls at all, estimate", {}, NaturalMortality::Estimate, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodChoices m;
        m.natural = c.method;
        AnalysisSession s;
        ASSERT_FALSE(s.run_analysis(table_with_controls(c.controls), m));
        EXPECT_EQ(noted(s.results), c.noted);
        // the joint models know the same levels as uncorrected
        const CombinedFit& combo = s.compute_comparisons(false);
        std::vector<std::string> joint;
        for (const auto& [level, note] : combo.control_notes) {
            EXPECT_EQ(note, kNote) << level;
            joint.push_back(level);
        }
        EXPECT_EQ(joint, c.noted);
    }
}

TEST(ControlNotes, ARatioBetweenACorrectedAndAnUncorrectedLineNamesTheUncorrectedSide) {
    MethodChoices m;
    m.natural = NaturalMortality::Abbott;
    AnalysisSession s;
    ASSERT_FALSE(s.run_analysis(table_with_controls({{"A", 5}}), m));
    CombinedFit combo = s.compute_comparisons(false);
    struct Want {
        const char* reference;
        const char* target;
        std::string note;
    };
    const Want want[] = {{"A", "B", "B: " + kNote},
                         {"A", "C", "C: " + kNote},
                         {"B", "C", ""},  // two uncorrected lines compare alike
                         {"B", "A", "B: " + kNote}};
    // both methods: the note does not hang on which one the parallelism test picks
    for (const double parallel_p : {1.0, 0.0}) {
        SCOPED_TRACE(parallel_p);
        combo.tests->parallelism.p = parallel_p;
        for (const Want& w : want) {
            const RatioTable t = ratios_table(std::string("treatment"), &combo, {0.5, 0.9},
                                              std::string(w.reference));
            int rows = 0;
            for (const RatioRow& r : t) {
                if (r.target != w.target) continue;
                ++rows;
                EXPECT_EQ(r.control_note, w.note) << w.reference << "/" << w.target;
                // the Note cell: the method's note, then the uncorrected side
                ASSERT_EQ(r.limits_note, "");
                EXPECT_EQ(ratio_note_text(r), w.note.empty() ? r.note : r.note + "; " + w.note);
            }
            EXPECT_EQ(rows, 2) << w.reference << "/" << w.target;
        }
    }
    // every pair: the same rows as each single reference gives
    const RatioTable all = s.compute_ratios("50", "*");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].control_note, "B: " + kNote);
    EXPECT_EQ(all[1].control_note, "C: " + kNote);
    EXPECT_EQ(all[2].control_note, "");
}

TEST(ControlNotes, TheControlsLineNamesTheUncorrectedTreatments) {
    const DoseTable df = table_with_controls({{"A", 5}});
    AnalysisSession ignore, abbott;
    ASSERT_FALSE(ignore.run_analysis(df, MethodChoices{}));
    MethodChoices m;
    m.natural = NaturalMortality::Abbott;
    ASSERT_FALSE(abbott.run_analysis(df, m));
    EXPECT_EQ(controls_status_line(ignore.results), "Controls: A 5/50 (10.0 %)");
    EXPECT_EQ(controls_status_line(abbott.results),
              "Controls: A 5/50 (10.0 %); B: " + kNote + "; C: " + kNote);
}

}  // namespace

TEST(ControlNotes, TheControlsLineNamesASharedGroupOnce) {
    using Controls = std::vector<std::pair<std::string, double>>;
    struct Case {
        Controls controls;
        std::string line;
    };
    const Case cases[] = {
        // one group serves all three: named once, however many treatments there are
        {{{"control", 4}, {"control", 3}, {" Control ", 4}},
         "Controls (shared by all treatments): 11/150 (7.3 %)"},
        // A has its own, B and C take the shared one: each treatment with its own share
        {{{"A", 5}, {"control", 6}}, "Controls: A 5/50 (10.0 %); B 6/50 (12.0 %); C 6/50 (12.0 %)"},
        {{{"A", 5}, {"B", 6}, {"C", 7}},
         "Controls: A 5/50 (10.0 %); B 6/50 (12.0 %); C 7/50 (14.0 %)"},
    };
    for (const Case& c : cases) {
        AnalysisSession s;
        ASSERT_FALSE(s.run_analysis(table_with_controls(c.controls), MethodChoices{}));
        EXPECT_EQ(controls_status_line(s.results), c.line);
    }
}
