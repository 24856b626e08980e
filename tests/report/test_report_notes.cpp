// The report's word on limits that do not exist or say little: a note line above a treatment's
// lethal-concentration tables, "NA" for its missing fiducial limits, and a line under a ratio
// row whose limits are missing; and on a treatment natural mortality left uncorrected, under
// its title and under each ratio with a corrected one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "report/layout/report_layout.h"
#include "report_samples.h"

using namespace tovarin;

namespace {

const TextRun* find_run(const ReportPage& page, const std::string& text) {
    for (const TextRun& run : page.runs)
        if (run.text == text) return &run;
    return nullptr;
}

int count_runs(const ReportPage& page, const std::string& text) {
    int n = 0;
    for (const TextRun& run : page.runs) n += run.text == text;
    return n;
}

}  // namespace

TEST(ReportNotes, MissingFiducialLimitsReadNAUnderTheirNote) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TreatmentResult r = samples::treatment("T");
    r.limits_note = "g = 2.68 \u2265 1: slope not significant at 95 %";
    r.limits_absent = true;
    for (LcTable* t : {&r.lc_table_log, &r.lc_table_dose})
        for (LcRow& row : *t) row.ci_lo = row.ci_hi = nan;
    const auto pages = layout_report({{"T", r}}, nullptr, nullptr);
    ASSERT_EQ(pages.size(), 2u);
    // the fonts have no "≥"
    const TextRun* note = find_run(pages[0], "Note: g = 2.68 >= 1: slope not significant at 95 %");
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->y, 21.25, 1e-9);  // where the first table's title stood
    const TextRun* title = find_run(pages[0], "Probit Analysis on Log10(dose)");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR(title->y, 20.85, 1e-9);
    EXPECT_EQ(count_runs(pages[0], "nan") + count_runs(pages[1], "nan"), 0);
    EXPECT_EQ(count_runs(pages[0], "NA") + count_runs(pages[1], "NA"), 4 * 35);
}

TEST(ReportNotes, WaldLimitsKeepTheirFormsBesideTheNote) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TreatmentResult r = samples::treatment("T");
    r.limits_note = "slope not significant (p = 1.0): LC not estimable";
    r.lc_table_log[0].ci_lo = nan;  // a variance that is not positive still prints "nan"
    const auto pages = layout_report({{"T", r}}, nullptr, nullptr);
    EXPECT_NE(find_run(pages[0], "Note: slope not significant (p = 1.0): LC not estimable"),
              nullptr);
    EXPECT_EQ(count_runs(pages[0], "nan"), 1);
    // without a note the treatment's block is as it always was
    const auto plain = layout_report({{"T", samples::treatment("T")}}, nullptr, nullptr);
    EXPECT_NEAR(find_run(plain[0], "Probit Analysis on Log10(dose)")->y, 21.25, 1e-9);
}

TEST(ReportNotes, RatioWithoutLimitsGetsItsReasonOnTheNextLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RatioTable ratios = {
        {50, "A", "B", 0.1426, nan, nan, METHOD_FIELLER, NOTE_FIELLER,
         "slope not significant: Fieller limits unbounded (g = 1.41)"},
        {90, "A", "B", 0.1426, nan, nan, METHOD_FIELLER, NOTE_FIELLER,
         "slope not significant: Fieller limits unbounded (g = 1.41)"},
    };
    const auto pages = layout_report({{"A", samples::treatment("A")}}, nullptr, &ratios);
    ASSERT_EQ(pages.size(), 3u);
    const ReportPage& p = pages[2];
    // title 27.7, headings 27.1, rows 26.75 and 26.11, each reason 0.32 below its row
    struct Case {
        std::string text;
        double x, y;
    };
    const Case cases[] = {
        {"LC50", 2.0, 26.75},
        {"LC90", 2.0, 26.11},
        {"slope not significant: Fieller limits unbounded (g = 1.41)", 4.0, 26.43}};
    for (const Case& c : cases) {
        const TextRun* run = find_run(p, c.text);
        ASSERT_NE(run, nullptr) << c.text;
        EXPECT_NEAR(run->x, c.x, 1e-12) << c.text;
        EXPECT_NEAR(run->y, c.y, 1e-9) << c.text;
    }
    EXPECT_EQ(count_runs(p, "slope not significant: Fieller limits unbounded (g = 1.41)"), 2);
}

TEST(ReportNotes, AnUncorrectedTreatmentAndItsRatiosSaySo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string note = "no control group: not corrected";
    TreatmentResult a = samples::treatment("A"), b = samples::treatment("B");
    a.controls = std::make_shared<const ControlGroup>(ControlGroup{{0}, 5, 50});
    b.control_note = note;
    const RatioTable ratios = {
        {50, "A", "B", 1.5, 1.2, 1.9, METHOD_FIELLER, NOTE_FIELLER, "", "B: " + note},
        {90, "A", "B", 1.5, nan, nan, METHOD_FIELLER, NOTE_FIELLER,
         "slope not significant: Fieller limits unbounded (g = 1.41)", "B: " + note},
    };
    const auto pages = layout_report({{"A", a}, {"B", b}}, nullptr, &ratios);
    ASSERT_EQ(pages.size(), 5u);
    // B's note where A has its controls line, 0.5 under the title, and the block below moved
    // as much (the first page has the report's heading above the title)
    const auto below_title = [&](int page, const std::string& title, const std::string& text) {
        const TextRun* t = find_run(pages[page], title);
        const TextRun* run = find_run(pages[page], text);
        return t && run ? t->y - run->y : std::nan("");
    };
    const std::string observations = "Number of Observations: 5";
    EXPECT_NEAR(below_title(0, "Treatment: A", "Controls: 1 row, 5/50 dead (10.0 %)"), 0.5, 1e-9);
    EXPECT_NEAR(below_title(2, "Treatment: B", "Note: " + note), 0.5, 1e-9);
    EXPECT_NEAR(below_title(2, "Treatment: B", observations),
                below_title(0, "Treatment: A", observations), 1e-9);
    EXPECT_EQ(find_run(pages[0], "Note: " + note), nullptr);
    // each ratio's notes under it, the limits' reason first, 0.32 between lines
    const std::pair<std::string, double> lines[] = {
        {"LC50", 26.75},
        {"B: " + note, 26.43},
        {"LC90", 26.11},
        {"slope not significant: Fieller limits unbounded (g = 1.41)", 25.79},
        {"B: " + note, 25.47}};
    using Lines = std::vector<std::pair<std::string, double>>;
    Lines got;
    for (const TextRun& run : pages[4].runs)
        for (const auto& [text, y] : lines)
            if (run.text == text && std::fabs(run.y - y) < 1e-9) got.emplace_back(text, y);
    EXPECT_EQ(got, Lines(std::begin(lines), std::end(lines)));
}
