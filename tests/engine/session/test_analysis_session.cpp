// The analysis session shared by the window and the command line: what a run stores, the
// guards, the default reference and what a failure leaves held.

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>

#include "engine/glm/engine_error.h"
#include "engine/session/analysis_session.h"

using namespace tovarin;

namespace {

DoseTable table(const std::vector<std::string>& treatment, const std::vector<double>& dose,
                const std::vector<double>& n, const std::vector<double>& dead) {
    std::vector<Cell> tr;
    for (const auto& t : treatment) {
        if (t.empty())
            tr.emplace_back(std::monostate{});
        else
            tr.emplace_back(t);
    }
    DoseTable d;
    d.add_column(Column::mixed("treatment", std::move(tr)));
    d.add_column(Column::real("dose", dose));
    d.add_column(Column::real("n", n));
    d.add_column(Column::real("dead", dead));
    return d;
}

DoseTable two_treatments() {
    return table({"B", "B", "B", "B", "A", "A", "A", "A"}, {1, 2, 4, 8, 1, 2, 4, 8},
                 {20, 20, 20, 20, 20, 20, 20, 20}, {2, 6, 12, 17, 1, 3, 8, 14});
}

}  // namespace

TEST(AnalysisSession, RunComparisonRatiosAndWhatANewRunDrops) {
    AnalysisSession s;
    EXPECT_EQ(s.comparison_guard(), COMPARISONS_GUARD);
    EXPECT_EQ(s.ratio_guard(), RATIOS_GUARD);
    const MethodChoices logit{LinkKind::Logit, LimitsMethod::Wald};
    EXPECT_FALSE(s.run_analysis(two_treatments(), logit));
    EXPECT_EQ(s.method.link, Link(LinkKind::Logit));
    EXPECT_EQ(s.default_reference(), "A");
    EXPECT_FALSE(s.comparison_guard());
    // the comparison is fitted with the held run's link
    EXPECT_EQ(s.compute_comparisons(true).link, Link(LinkKind::Logit));
    const RatioTable& t = s.compute_ratios("50", "");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].reference, "A");
    EXPECT_EQ(s.reference_note("Z"), "Note: \"Z\" is not a treatment; the reference is \"A\".");
    EXPECT_FALSE(s.reference_note("B"));

    // a run that fails in the engine stores nothing
    EXPECT_THROW(s.run_analysis(table({"A"}, {1}, {10}, {2}), MethodChoices{}), EngineError);
    EXPECT_EQ(s.results.size(), 2u);
    EXPECT_TRUE(s.combo && s.ratios_df);

    // a run without any treatment stores its empty results, says why and keeps the rest
    struct Case {
        DoseTable df;
        const char* reason;
    };
    const Case cases[] = {{table({"A", "B"}, {1, 2}, {0, 0}, {0, 0}), NO_ROWS_MESSAGE},
                          {table({"", ""}, {1, 2}, {10, 10}, {2, 6}), NO_TREATMENT_MESSAGE}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.run_analysis(c.df, MethodChoices{}), c.reason);
        EXPECT_TRUE(s.results.empty());
        EXPECT_TRUE(s.combo && s.ratios_df);
        EXPECT_EQ(s.comparison_guard(), COMPARISONS_GUARD);
    }

    // a good run drops the comparison and the ratios
    EXPECT_FALSE(s.run_analysis(two_treatments(), MethodChoices{}));
    EXPECT_FALSE(s.combo || s.ratios_df);
}

TEST(AnalysisSession, FailureTexts) {
    EXPECT_EQ(comparisons_failure_text("Full model fit failed: x"),
              "Comparisons failed:\nFull model fit failed: x\n\nTip: ensure dose, n, dead are "
              "numeric and there are \u22652 treatments with \u22652 distinct doses each.");
    EXPECT_STREQ(ANALYSIS_FAILED, "Analysis failed: ");
    EXPECT_STREQ(RATIOS_FAILED, "Ratios failed: ");
}

TEST(AnalysisSession, MemoryRunningOutIsToldWithTheSizeOfTheAnalysis) {
    constexpr std::size_t kUnknown = AnalysisOutOfMemory::kUnknown;
    struct Case {
        std::exception_ptr failure;
        std::size_t rows, treatments;  // what the caller knows
        const char* text;
    };
    const Case cases[] = {
        // the run's own size goes before the caller's
        {std::make_exception_ptr(AnalysisOutOfMemory(2000000, 1000000)), 5, 3,
         "not enough memory to analyse d.csv (2000000 rows, 1000000 treatments)"},
        {std::make_exception_ptr(AnalysisOutOfMemory(1, 1)), 5, 3,
         "not enough memory to analyse d.csv (1 row, 1 treatment)"},
        // memory ran out before the rows were split into treatments
        {std::make_exception_ptr(AnalysisOutOfMemory(40, kUnknown)), 5, 3,
         "not enough memory to analyse d.csv (40 rows)"},
        {std::make_exception_ptr(std::bad_alloc()), 12, 4,
         "not enough memory to analyse d.csv (12 rows, 4 treatments)"},
        {std::make_exception_ptr(std::length_error("vector")), 12, kUnknown,
         "not enough memory to analyse d.csv (12 rows)"},
        {std::make_exception_ptr(EngineError("Treatment 'A': x")), 12, 4, "Treatment 'A': x"},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& e) {
            EXPECT_EQ(analysis_failure_text(e, "d.csv", c.rows, c.treatments), c.text);
        }
    }
    // still a bad_alloc to callers that ask for one
    EXPECT_THROW(throw AnalysisOutOfMemory(1, 1), std::bad_alloc);
}
