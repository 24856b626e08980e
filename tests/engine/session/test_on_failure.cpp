// A treatment that cannot be fitted: under "stop" it ends the run, under "go on" it keeps a
// row with its reason while the others are fitted and compared as if it were not there.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/probit/probit.h"
#include "engine/session/analysis_session.h"
#include "engine/session/result_texts.h"

namespace tovarin {
namespace {

struct Group {
    const char* treatment;
    double dose, n, dead;
};

// A: no partial kill (separation); B, D: partial kills at every dose; C: a single partial group.
const std::vector<Group> FOUR = {
    {"A", 1, 5, 0},  {"A", 2, 5, 0},  {"A", 4, 5, 5},   {"A", 8, 5, 5},
    {"B", 1, 20, 2}, {"B", 2, 20, 6}, {"B", 4, 20, 12}, {"B", 8, 20, 18},
    {"C", 1, 10, 0}, {"C", 2, 10, 4}, {"C", 4, 10, 10}, {"C", 8, 10, 10},
    {"D", 1, 20, 1}, {"D", 2, 20, 5}, {"D", 4, 20, 9},  {"D", 8, 20, 16},
};

DoseTable table_of(const std::vector<Group>& groups, const std::vector<std::string>& keep = {}) {
    std::vector<Cell> treatment;
    std::vector<double> dose, n, dead;
    for (const Group& g : groups) {
        if (!keep.empty() && std::find(keep.begin(), keep.end(), g.treatment) == keep.end())
            continue;
        treatment.emplace_back(std::string(g.treatment));
        dose.push_back(g.dose);
        n.push_back(g.n);
        dead.push_back(g.dead);
    }
    DoseTable t;
    t.add_column(Column::mixed("treatment", std::move(treatment)));
    t.add_column(Column::real("dose", std::move(dose)));
    t.add_column(Column::real("n", std::move(n)));
    t.add_column(Column::real("dead", std::move(dead)));
    return t;
}

MethodChoices go_on() {
    MethodChoices m;
    m.on_failure = OnFailure::Continue;
    return m;
}

// What a run of the treatment alone says when it fails.
std::string failure_alone(const std::string& label) {
    try {
        compute_probit_glm(table_of(FOUR, {label}));
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

TEST(OnFailure, NamesLabelsAndTheMethodRecord) {
    for (OnFailure f : on_failure_choices()) {
        EXPECT_EQ(on_failure_from_name(on_failure_name(f)), f);
        EXPECT_EQ(on_failure_from_name(on_failure_label(f)), f);
    }
    EXPECT_EQ(on_failure_choices().front(), OnFailure::Stop);
    EXPECT_STREQ(on_failure_label(OnFailure::Stop), "Stop the analysis");
    EXPECT_STREQ(on_failure_label(OnFailure::Continue), "Report it and go on");
    EXPECT_FALSE(on_failure_from_name("go on"));
    // the default names nothing, so the records of the other choices stay as they are
    EXPECT_TRUE(MethodChoices{}.is_default());
    EXPECT_EQ(method_entries(MethodChoices{}).size(), 2u);
    EXPECT_FALSE(go_on().is_default());
    const auto entries = method_entries(go_on());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].key, "on_failure");
    EXPECT_EQ(entries[2].value, "continue");
    EXPECT_EQ(method_line(go_on()),
              "Link: Probit   Limits: Wald (z = 1.96)   When a treatment cannot be fitted: "
              "Report it and go on");
}

TEST(OnFailure, StopEndsTheRunWithTheFirstFailure) {
    try {
        compute_probit_glm(table_of(FOUR));
        FAIL() << "the run went on";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()), failure_alone("A"));
        EXPECT_EQ(std::string(e.what()).rfind("Treatment 'A': the maximum likelihood estimate "
                                              "does not exist",
                                              0),
                  0u);
    }
}

TEST(OnFailure, GoOnKeepsEachFailedTreatmentWithItsReason) {
    const ProbitRun run = compute_probit_glm(table_of(FOUR), go_on());
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_TRUE(run.results.count("B") && run.results.count("D"));
    ASSERT_EQ(run.failures.size(), 2u);
    const struct {
        const char* label;
        std::int64_t n_obs, trials;
    } failed[] = {{"A", 4, 20}, {"C", 4, 40}};
    for (const auto& c : failed) {
        SCOPED_TRACE(c.label);
        const TreatmentFailure& f = run.failures.at(c.label);
        EXPECT_EQ(f.treatment, c.label);
        EXPECT_EQ(f.n_obs, c.n_obs);
        EXPECT_EQ(f.trials, c.trials);
        // the engine's own sentence, as a run of the treatment alone gives it after the name
        EXPECT_EQ("Treatment '" + std::string(c.label) + "': " + f.reason, failure_alone(c.label));
        EXPECT_EQ(f.data.rows(), 4u);
    }

    // the fitted treatments' results are those of a run without the failed ones
    const ProbitRun alone = compute_probit_glm(table_of(FOUR, {"B", "D"}));
    for (const char* label : {"B", "D"}) {
        SCOPED_TRACE(label);
        const TreatmentResult& r = run.results.at(label);
        const TreatmentResult& a = alone.results.at(label);
        EXPECT_EQ(r.b0, a.b0);
        EXPECT_EQ(r.b1, a.b1);
        EXPECT_EQ(r.LC50, a.LC50);
        EXPECT_EQ(r.pearson_chi2, a.pearson_chi2);
    }

    // the summary: every treatment in label order; a failed one's computed cells read NA
    const DoseTable& t = run.tox_df;
    ASSERT_EQ(t.rows(), 4u);
    const std::vector<std::string> labels{"A", "B", "C", "D"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(cell_text(t.columns[0].cell(i)), labels[i]);
        const bool fitted = labels[i] == "B" || labels[i] == "D";
        for (std::size_t c = 3; c < t.columns.size(); ++c)
            EXPECT_EQ(cell_text(t.columns[c].cell(i)) == "NA", !fitted) << c;
    }
    EXPECT_EQ(cell_text(t.columns[1].cell(2)), "4");
    EXPECT_EQ(cell_text(t.columns[2].cell(2)), "40");
    EXPECT_EQ(cell_text(t.columns[5].cell(1)), "2");  // B's DF beside the NAs

    EXPECT_EQ(failures_status_line(run.results.size(), run.failures.size()),
              "\u26a0\ufe0f 2 of 4 treatments could not be fitted");
    EXPECT_EQ(failures_status_line(3, 0), "");
}

TEST(OnFailure, GoOnWithNothingFittedFailsAsStopDoes) {
    try {
        compute_probit_glm(table_of(FOUR, {"A", "C"}), go_on());
        FAIL() << "a run without any fit succeeded";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()), failure_alone("A"));
    }
}

TEST(OnFailure, ComparisonsAndRatiosUseTheFittedTreatmentsOnly) {
    AnalysisSession with_failures, without;
    ASSERT_FALSE(with_failures.run_analysis(table_of(FOUR), go_on()));
    ASSERT_FALSE(without.run_analysis(table_of(FOUR, {"B", "D"}), MethodChoices{}));
    EXPECT_FALSE(with_failures.comparison_guard());
    EXPECT_EQ(with_failures.default_reference(), "B");

    const CombinedFit& a = with_failures.compute_comparisons(true);
    const CombinedFit& b = without.compute_comparisons(true);
    EXPECT_EQ(a.levels, (std::vector<std::string>{"B", "D"}));
    EXPECT_DOUBLE_EQ(a.tests->parallelism.D, b.tests->parallelism.D);
    EXPECT_DOUBLE_EQ(a.tests->equality.p, b.tests->equality.p);

    const RatioTable& ra = with_failures.compute_ratios("50", "");
    const RatioTable& rb = without.compute_ratios("50", "");
    ASSERT_EQ(ra.size(), 1u);
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_DOUBLE_EQ(ra[0].ratio, rb[0].ratio);
    // a failed treatment asked for as the reference is no level
    EXPECT_TRUE(with_failures.reference_note("A"));

    EXPECT_EQ(left_out_note(with_failures.failures),
              "Note: left out of the comparisons and ratios (not fitted): A, C.");
    EXPECT_EQ(left_out_note(without.failures), "");
}

}  // namespace
}  // namespace tovarin
