// The report of a run made for a study: the study fields under the author line, the unit after
// the dose heading, the control verdict and both LC50s in each block, the observed-against-
// expected table with its flags; a run without them lays out the same pages as before.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/session/analysis_session.h"
#include "report/layout/report_layout.h"
#include "tests/engine/dose_columns.h"

using namespace tovarin;

namespace {

// A's controls die at 14 %; its fourth and fifth dose groups stray from the line.
DoseTable table() {
    const double rows[][3] = {{0, 50, 7},  {1, 20, 1},   {2, 20, 4},  {4, 20, 9},
                              {8, 20, 19}, {16, 20, 13}, {32, 20, 20}};
    std::vector<Cell> t, d, n, k;
    for (const auto& r : rows) {
        t.emplace_back(std::string("A"));
        d.emplace_back(r[0]);
        n.emplace_back(r[1]);
        k.emplace_back(r[2]);
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

// The first run with this text, or null.
const TextRun* run_of(const std::vector<ReportPage>& pages, const std::string& text,
                      int* page = nullptr) {
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const TextRun& r : pages[p].runs)
            if (r.text == text) {
                if (page) *page = static_cast<int>(p) + 1;
                return &r;
            }
    return nullptr;
}

std::vector<ReportPage> report_of(const AnalysisSession& s, bool observed) {
    const Provenance p = s.provenance("t.csv", "00", "2023-11-14T22:13:20+00:00");
    ReportOptions options;
    options.observed = observed;
    return layout_report(s.results, nullptr, nullptr, s.method, &p, &s.failures, options);
}

TEST(ReportStudy, WithoutStudyTheLayoutIsTheSame) {
    AnalysisSession s;
    ASSERT_FALSE(s.run_analysis(table(), MethodChoices{}));
    const auto with = report_of(s, false);
    const Provenance p = s.provenance("t.csv", "00", "2023-11-14T22:13:20+00:00");
    const auto plain = layout_report(s.results, nullptr, nullptr, s.method, &p, &s.failures);
    ASSERT_EQ(with.size(), plain.size());
    for (std::size_t i = 0; i < with.size(); ++i) {
        ASSERT_EQ(with[i].runs.size(), plain[i].runs.size());
        for (std::size_t k = 0; k < with[i].runs.size(); ++k) {
            EXPECT_EQ(with[i].runs[k].text, plain[i].runs[k].text);
            EXPECT_EQ(with[i].runs[k].y, plain[i].runs[k].y);
        }
    }
    EXPECT_EQ(run_of(with, "Observed vs Expected"), nullptr);
    EXPECT_NE(run_of(with, "dose"), nullptr);
    // the first block starts where the worked positions put it
    EXPECT_DOUBLE_EQ(run_of(with, "Treatment: A")->y, 26.4);
}

TEST(ReportStudy, FieldsVerdictUnitAndObservedTable) {
    AnalysisSession s;
    s.study.set(StudyField::Substance, "Cypermethrin");
    s.study.set(StudyField::Unit, "mg/L");
    s.study.set(StudyField::Notes, "Batch 7");
    MethodChoices m;
    m.guideline = {Guideline::Who};
    ASSERT_FALSE(s.run_analysis(table(), m));
    const auto pages = report_of(s, true);

    // the fields under the author line (26.9), the notes on a line of their own, then the
    // method line
    const struct {
        const char* text;
        double y;
    } head[] = {
        {"Substance: Cypermethrin; Concentration unit: mg/L", 26.4},
        {"Notes: Batch 7", 25.9},
        {"Link: Probit   Limits: Wald (z = 1.96)   Guideline: WHO resistance monitoring "
         "(5\u201320 %: Abbott; > 20 %: invalid)",
         25.4},
        {"Treatment: A", 24.9},
    };
    for (const auto& h : head) {
        const TextRun* r = run_of(pages, h.text);
        ASSERT_NE(r, nullptr) << h.text;
        EXPECT_NEAR(r->y, h.y, 1e-9) << h.text;
    }
    const TreatmentResult& a = s.results.at("A");
    ASSERT_TRUE(a.uncorrected_LC50);
    EXPECT_NE(
        run_of(pages, "Control validity: valid: Abbott's correction (control mortality 14 %)"),
        nullptr);
    const TextRun* both = nullptr;
    for (const TextRun& r : pages[0].runs)
        if (r.text.rfind("LC50 (mg/L) uncorrected: ", 0) == 0) both = &r;
    ASSERT_NE(both, nullptr);
    EXPECT_NE(both->text.find("   corrected: "), std::string::npos);
    EXPECT_NE(run_of(pages, "dose (mg/L)"), nullptr);

    // the table after the dose table: one line per dose group, the corrected column, the flags
    int page = 0;
    const TextRun* title = run_of(pages, "Observed vs Expected", &page);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font, "Helvetica-Bold");
    EXPECT_NE(run_of(pages, "Corrected"), nullptr);
    int flags = 0, pearson_rows = 0;
    for (const auto& p : pages)
        for (const TextRun& r : p.runs) {
            flags += r.text == "|r| > 2";
            pearson_rows += r.x == 16.9 && r.align == Align::Right;
        }
    EXPECT_EQ(pearson_rows, 6);
    EXPECT_GE(flags, 1);
    // nothing below the page's floor
    for (const auto& p : pages)
        for (const TextRun& r : p.runs)
            if (r.size == 9) {
                EXPECT_GE(r.y, 3.0 - 1e-9) << r.text;
            }
}

}  // namespace
