// Positions, fonts and texts of the report layout against the worked positions of the report.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "common/app_constants.h"
#include "report/layout/report_layout.h"
#include "report_samples.h"

using namespace tovarin;

namespace {

// Short names for the last columns of the Expected rows. Rows that need only the defaults stop
// after the text; a row that sets a later field has to spell out those before it.
constexpr const char* R = "Helvetica";
constexpr const char* B = "Helvetica-Bold";
constexpr Align L = Align::Left;
constexpr Align RA = Align::Right;

// One row of a worked table. The defaults describe the commonest run, plain 9-point text at the
// left margin x = 2.0, so {1, 25.9, "Number of Observations: 5"} is a complete row. The order of
// the fields matters, since the tables fill them by position.
struct Expected {
    int page;  // 1-based
    // Baselines are measured upwards: a page's first line stands at 27.7 and later lines have
    // smaller values.
    double y;
    std::string text;
    const char* font = "Helvetica";
    double size = 9;
    double x = 2.0;
    Align align = Align::Left;
};

// Every expected run must exist on its page at its baseline and x, with its font, size and
// alignment.
void expect_runs(const std::vector<ReportPage>& pages, const std::vector<Expected>& table) {
    // The check goes one way: each row must be found among the runs, but runs that no row names
    // pass unnoticed. Tests that care about extra text also compare the number of runs on a page.
    for (const Expected& e : table) {
        SCOPED_TRACE("page " + std::to_string(e.page) + ", y " + std::to_string(e.y) + ", \"" +
                     e.text + "\"");
        // ASSERT leaves this helper, not the test that called it: the remaining rows are skipped
        // while the caller goes on to its next check.
        ASSERT_LE(static_cast<std::size_t>(e.page), pages.size());
        const TextRun* found = nullptr;
        // Gathers the places where the same text does stand, so that a failure shows a shifted
        // line as its real position and a missing line as an empty list.
        std::ostringstream seen;
        for (const TextRun& run : pages[e.page - 1].runs) {
            // A text may occur several times on a page: "Log10(dose)" is both a parameter's name
            // and a column heading, and "0.01" opens both tables. The text alone therefore does
            // not settle the match; the position below does.
            if (run.text != e.text) continue;
            seen << " (" << run.x << ", " << run.y << ")";
            // The tolerances only absorb floating-point rounding. The nearest spacing between
            // table rows is 0.28, so a neighbouring row cannot be taken for the expected one.
            if (std::abs(run.y - e.y) < 1e-9 && std::abs(run.x - e.x) < 1e-12) {
                found = &run;
                break;
            }
        }
        ASSERT_NE(found, nullptr) << "not found; same text at" << seen.str();
        // Style is compared only after the place has matched, so a wrong font is reported as a
        // wrong font and not as a missing run.
        EXPECT_EQ(found->font, e.font);
        EXPECT_EQ(found->size, e.size);
        EXPECT_EQ(found->align, e.align);
    }
}

// Compares whole texts, not parts of them: a heading with even one character changed counts as
// absent. Checks for absence therefore depend on the exact spelling used elsewhere in these tests.
bool page_has_text(const ReportPage& page, const std::string& text) {
    for (const TextRun& run : page.runs)
        if (run.text == text) return true;
    return false;
}

// Gives the first run with this text, so it suits texts that occur once on the page. A missing
// text gives NaN, which equals nothing, so the EXPECT_DOUBLE_EQ checks on the result fail without
// a separate test for presence.
double y_of(const ReportPage& page, const std::string& text) {
    for (const TextRun& run : page.runs)
        if (run.text == text) return run.y;
    return std::nan("");
}

std::map<std::string, TreatmentResult> one_treatment() {
    return {{"Treatment 1", samples::treatment("Treatment 1")}};
}

}  // namespace

// The first treatment shares its page with the report's head, which leaves room for 25 of the 35
// dose rows.
TEST(ReportLayout, OneTreatmentFollowsTheWorkedPositions) {
    const auto pages = layout_report(one_treatment(), nullptr, nullptr);
    ASSERT_EQ(pages.size(), 2u);
    // Table rows are 0.28 apart. The log-scale table runs from 20.55 to 20.55 - 34 * 0.28 = 11.03.
    // The dose table starts at 9.85, and its 25th row stands at 9.85 - 24 * 0.28 = 3.13; a 26th
    // would fall at 2.85, so it moves to 27.7 on page 2, and the last row ends at 27.7 - 9 * 0.28
    // = 25.18.
    expect_runs(pages, {
                           {1, 27.7, "Tovarin Report (v1.1.0)", B, 14},
                           {1, 26.9, std::string("Author: ") + AUTHOR, R, 10},
                           {1, 26.4, "Treatment: Treatment 1", B, 12},
                           {1, 25.9, "Number of Observations: 5"},
                           {1, 25.55, "Number of Trials: 100"},
                           {1, 25.2, "Name of Distribution: Normal"},
                           {1, 24.85, "Log Likelihood: -45.678912"},
                           {1, 24.25, "Goodness-of-Fit Tests", B, 11},
                           {1, 23.8, "Pearson Chi-Square: 3.2145   DF: 3   Pr > ChiSq: 0.3596"},
                           {1, 23.45, "L.R. Chi-Square: 3.3010   DF: 3   Pr > ChiSq: 0.3475"},
                           {1, 22.9, "Analysis of Parameter Estimates (Wald Chi-Square)", B, 11},
                           // parameter headings, all left-aligned
                           {1, 22.5, "Parameter", R, 9, 2.0},
                           {1, 22.5, "DF", R, 9, 6.0},
                           {1, 22.5, "Estimate", R, 9, 7.0},
                           {1, 22.5, "Std Error", R, 9, 9.5},
                           {1, 22.5, "95% Low", R, 9, 12.0},
                           {1, 22.5, "95% High", R, 9, 14.5},
                           {1, 22.5, "Chi-Square", R, 9, 17.0},
                           {1, 22.5, "Pr>ChiSq", R, 9, 19.5},
                           // parameter rows: name left, values right-aligned
                           {1, 22.15, "Intercept", R, 9, 2.0, L},
                           {1, 22.15, "1", R, 9, 7.0, RA},
                           {1, 22.15, "-2.0000", R, 9, 9.2, RA},
                           {1, 22.15, "0.3000", R, 9, 11.7, RA},
                           {1, 22.15, "-2.5880", R, 9, 14.2, RA},
                           {1, 22.15, "-1.4120", R, 9, 16.7, RA},
                           {1, 22.15, "44.44", R, 9, 19.2, RA},
                           {1, 22.15, "<0.0001", R, 9, 21.0, RA},
                           {1, 21.85, "Log10(dose)", R, 9, 2.0, L},
                           {1, 21.85, "2.5000", R, 9, 9.2, RA},
                           {1, 21.85, "156.25", R, 9, 19.2, RA},
                           {1, 21.85, "0.0123", R, 9, 21.0, RA},
                           // log-scale table
                           {1, 21.25, "Probit Analysis on Log10(dose)", B, 11},
                           {1, 20.85, "Probability", R, 9, 2.0},
                           {1, 20.85, "Log10(dose)", R, 9, 5.0},
                           {1, 20.85, "95% Confidence Limits", R, 9, 9.0},
                           {1, 20.55, "0.01", R, 9, 4.5, RA},
                           {1, 20.55, "0.10000", R, 9, 8.5, RA},
                           {1, 20.55, "0.05000", R, 9, 12.5, RA},
                           {1, 20.55, "0.15000", R, 9, 16.5, RA},
                           {1, 11.03, "0.99", R, 9, 4.5, RA},
                           {1, 11.03, "0.44000", R, 9, 8.5, RA},
                           // dose-scale table, broken after its 25th row
                           {1, 10.55, "Probit Analysis on dose", B, 11},
                           {1, 10.15, "dose", R, 9, 5.0},
                           {1, 10.15, "95% Confidence Limits", R, 9, 9.0},
                           {1, 9.85, "0.01", R, 9, 4.5, RA},
                           {1, 9.85, "1.50000", R, 9, 8.5, RA},
                           {1, 9.85, "1.25000", R, 9, 12.5, RA},
                           {1, 9.85, "1.75000", R, 9, 16.5, RA},
                           {1, 3.41, "0.80", R, 9, 4.5, RA},
                           {1, 3.13, "0.85", R, 9, 4.5, RA},
                           {1, 3.13, "25.50000", R, 9, 8.5, RA},
                           {2, 27.7, "0.90", R, 9, 4.5, RA},
                           {2, 27.7, "26.50000", R, 9, 8.5, RA},
                           {2, 25.18, "0.99", R, 9, 4.5, RA},
                           {2, 25.18, "35.75000", R, 9, 16.5, RA},
                       });
    // Page 1: head 2, single lines 11, headings 8 + 3 + 3, rows 2*8 + 35*4 + 25*4.
    EXPECT_EQ(pages[0].runs.size(), 2u + 11 + 14 + 16 + 140 + 100);
    // Ten rows of four texts: the probability, the value and two limits. The count leaves no room
    // for a repeated title or column headings on the continued page.
    EXPECT_EQ(pages[1].runs.size(), 40u);  // the last 10 dose rows only
}

TEST(ReportLayout, LaterTreatmentsStartAtTheTopAndBreakAfterThirtyRows) {
    std::map<std::string, TreatmentResult> results;
    // The order of insertion has no effect, because std::map sorts its keys by character code:
    // "A", "C", "b". Their blocks start on pages 1, 3 and 5.
    for (const char* t : {"b", "C", "A"}) results[t] = samples::treatment(t);
    const auto pages = layout_report(results, nullptr, nullptr);
    ASSERT_EQ(pages.size(), 6u);  // two pages per treatment, nothing after the last one
    // The block of a later treatment has the same inner spacing as the first but starts at 27.7
    // instead of 26.4, so each line stands 1.3 higher. Its first dose row moves from 9.85 to
    // 11.15, and the 30th stands at 11.15 - 29 * 0.28 = 3.03, which leaves five rows for the next
    // page.
    expect_runs(pages, {
                           {1, 26.4, "Treatment: A", B, 12},
                           {3, 27.7, "Treatment: C", B, 12},  // capitals before small letters
                           {3, 25.55, "Goodness-of-Fit Tests", B, 11},
                           {3, 23.8, "Parameter"},
                           {3, 23.45, "Intercept"},
                           {3, 23.15, "Log10(dose)"},
                           {3, 22.15, "Log10(dose)", R, 9, 5.0},
                           {3, 11.85, "Probit Analysis on dose", B, 11},
                           {3, 11.15, "0.01", R, 9, 4.5, RA},
                           {3, 3.31, "0.93", R, 9, 4.5, RA},
                           {3, 3.03, "0.94", R, 9, 4.5, RA},
                           {4, 27.7, "0.95", R, 9, 4.5, RA},
                           {4, 26.58, "0.99", R, 9, 4.5, RA},
                           {5, 27.7, "Treatment: b", B, 12},
                       });
    // The head belongs to the report and not to a treatment, so it must not return on page 3.
    EXPECT_FALSE(page_has_text(pages[2], "Tovarin Report (v1.1.0)"));
    // Five remaining dose rows of four texts each.
    EXPECT_EQ(pages[3].runs.size(), 20u);
    EXPECT_EQ(pages[5].runs.size(), 20u);
}

TEST(ReportLayout, ClosingSectionsOnPageTwoNPlusOne) {
    std::map<std::string, TreatmentResult> results;
    for (const char* t : {"A", "B", "C"}) results[t] = samples::treatment(t);
    const CombinedFit combo = samples::combo_with_tests();
    RatioTable ratios = samples::ratio_rows(2);
    // A ratio that is not a number prints "NA" while its finite limits still print. The limits
    // keep four significant digits and change to exponents when very small or large: 0.0000567
    // becomes 5.67e-05 and 123456.7 becomes 1.235e+05.
    ratios[1] = {90, "A", "C", std::nan(""), 0.0000567, 123456.7, METHOD_DELTA, NOTE_DELTA, ""};
    const auto pages = layout_report(results, &combo, &ratios);
    // Three treatments of two pages each, then one page that the comparison and the ratios share.
    ASSERT_EQ(pages.size(), 7u);
    expect_runs(pages,
                {
                    {7, 27.7, "Model Comparison", B, 12},
                    {7, 27.1, "Parallelism (equal slopes): df=2, ChiSq=1.2346, p=0.5394"},
                    {7, 26.7, "Equality (coincident curves): df=4, ChiSq=25.5000, p=<0.0001"},
                    {7, 26.1, "Toxicity Ratios (Robertson\u2013Preisler)", B, 12},
                    {7, 25.5, "LCx   Reference   Target   Ratio   95% CI   Method"},
                    {7, 25.15, "LC50", R, 9, 2.0, L},
                    {7, 25.15, "A", R, 9, 4.0, L},
                    {7, 25.15, "T1", R, 9, 8.0, L},
                    {7, 25.15, "1.5", R, 9, 12.0, RA},
                    {7, 25.15, "1.25\u20131.75", R, 9, 16.0, RA},
                    {7, 25.15, "Fieller (parallel)", R, 9, 16.4, L},
                    {7, 24.83, "LC90", R, 9, 2.0, L},
                    {7, 24.83, "C", R, 9, 8.0, L},
                    {7, 24.83, "NA", R, 9, 12.0, RA},
                    {7, 24.83, "5.67e-05\u20131.235e+05", R, 9, 16.0, RA},
                    {7, 24.83, "Delta (general)", R, 9, 16.4, L},
                });
    // Three comparison lines, the ratio title and its heading line, then six texts for each of two
    // rows. The heading line is a single run, unlike the rows, whose texts are placed column by
    // column.
    EXPECT_EQ(pages[6].runs.size(), 3u + 2 + 2 * 6);  // the note is not printed
}

TEST(ReportLayout, RatioRowsPerPage) {
    const CombinedFit combo = samples::combo_with_tests();
    // The targets are numbered T1 to T150, so a target's text alone tells which row landed where.
    const RatioTable ratios = samples::ratio_rows(150);
    {
        SCOPED_TRACE("under the comparison: 70, then 78 rows a page");
        const auto pages = layout_report(one_treatment(), &combo, &ratios);
        ASSERT_EQ(pages.size(), 5u);
        // Ratio rows are 0.32 apart. Row 70 stands at 25.15 - 69 * 0.32 = 3.07; a full page then
        // holds 78 rows, from 27.7 to 27.7 - 77 * 0.32 = 3.06. That leaves 150 - 70 - 78 = 2 rows
        // for the last page.
        expect_runs(pages, {
                               {3, 25.15, "T1", R, 9, 8.0},
                               {3, 3.07, "T70", R, 9, 8.0},
                               {4, 27.7, "T71", R, 9, 8.0},
                               {4, 3.06, "T148", R, 9, 8.0},
                               {5, 27.7, "T149", R, 9, 8.0},
                               {5, 27.38, "T150", R, 9, 8.0},
                           });
        // Six texts a row and nothing else, so the ratio title and headings are not repeated on
        // later pages.
        EXPECT_EQ(pages[3].runs.size(), 78u * 6);
    }
    {
        SCOPED_TRACE("without the comparison: 75 rows on the first page");
        const auto pages = layout_report(one_treatment(), nullptr, &ratios);
        ASSERT_EQ(pages.size(), 4u);
        // With no comparison above it the section starts at 27.7 instead of 26.1. The 1.6 gained
        // is five rows of 0.32, hence 75 rows instead of 70.
        expect_runs(pages, {
                               {3, 27.7, "Toxicity Ratios (Robertson\u2013Preisler)", B, 12},
                               {3, 27.1, "LCx   Reference   Target   Ratio   95% CI   Method"},
                               {3, 26.75, "T1", R, 9, 8.0},
                               {3, 3.07, "T75", R, 9, 8.0},
                               {4, 27.7, "T76", R, 9, 8.0},
                           });
        EXPECT_FALSE(page_has_text(pages[2], "Model Comparison"));
    }
    {
        SCOPED_TRACE("a break after the very last row leaves no empty page");
        // Exactly as many rows as the page holds. A new page may be opened only when another row
        // follows, or the report would end on a blank one.
        const RatioTable exact = samples::ratio_rows(75);
        const auto pages = layout_report(one_treatment(), nullptr, &exact);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_DOUBLE_EQ(y_of(pages[2], "T75"), 3.07);
    }
}

// A section can be missing in two ways, by a null pointer or by an object with nothing to show,
// and both must leave the report at the treatment's two pages.
TEST(ReportLayout, ClosingSectionsOnlyWhenComputed) {
    CombinedFit reduced;  // no tests
    const RatioTable none;
    const CombinedFit combo = samples::combo_with_tests();
    struct Case {
        const char* name;
        const CombinedFit* combo;
        const RatioTable* ratios;
        std::size_t pages;
        bool comparison;
    } cases[] = {
        {"nothing held", nullptr, nullptr, 2, false},
        {"combo without tests, empty ratios", &reduced, &none, 2, false},
        {"comparison only", &combo, &none, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = layout_report(one_treatment(), c.combo, c.ratios);
        ASSERT_EQ(pages.size(), c.pages);
        // The closing sections come after all treatments, so the comparison, when there is one, is
        // on the last page here.
        EXPECT_EQ(page_has_text(pages.back(), "Model Comparison"), c.comparison);
        for (const auto& page : pages)
            EXPECT_FALSE(page_has_text(page, "Toxicity Ratios (Robertson\u2013Preisler)"));
    }
}

// The printed form depends on the kind of value. Statistics, estimates and limits show "nan" or
// "inf" as they are, p-values that are not numbers show "NA", and ratios and their intervals show
// "NA" for anything not finite.
TEST(ReportLayout, NotANumberAndInfinityForms) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TreatmentResult r = samples::treatment("T");
    r.loglik = -inf;
    r.pearson_chi2 = nan;
    r.gof_p_pearson = nan;
    // A p-value of exactly zero is printed as the bound "<1e-16", not as 0.0000.
    r.gof_p_lr = 0.0;
    // Index 1 is the slope's row, Log10(dose), which the table below expects at 21.85.
    r.params_table[1].chi_square = nan;  // slope variance not positive
    r.params_table[1].p = nan;
    // Negation sets the sign bit, which printf can show as "-nan" on some platforms; the expected
    // text is plain "nan".
    r.params_table[1].std_error = -nan;  // NaN never prints a sign
    r.lc_table_log[0].ci_lo = nan;
    r.lc_table_log[0].ci_hi = -inf;
    // Zero has no leading digit to count significant digits from, yet must come out as "0.00000".
    r.lc_table_dose[0].ci_lo = 0.0;
    r.lc_table_dose[0].ci_hi = inf;
    // An interval needs both ends finite. The first row loses only its ratio and keeps 1 to 2; the
    // second and third lose the whole interval through one bad end. The fourth shows that negative
    // and huge finite values still print, -1/3 as -0.3333.
    const RatioTable ratios = {
        {10, "A", "T", inf, 1.0, 2.0, METHOD_DELTA, "", ""},
        {20, "A", "T", 2.0, nan, 2.0, METHOD_DELTA, "", ""},
        {30, "A", "T", 2.0, 1.0, inf, METHOD_DELTA, "", ""},
        {40, "A", "T", -1.0 / 3.0, -0.5, 1e300, METHOD_DELTA, "", ""},
    };
    const auto pages = layout_report({{"T", r}}, nullptr, &ratios);
    ASSERT_EQ(pages.size(), 3u);
    expect_runs(pages, {
                           {1, 24.85, "Log Likelihood: -inf"},
                           {1, 23.8, "Pearson Chi-Square: nan   DF: 3   Pr > ChiSq: NA"},
                           {1, 23.45, "L.R. Chi-Square: 3.3010   DF: 3   Pr > ChiSq: <1e-16"},
                           {1, 21.85, "nan", R, 9, 11.7, RA},
                           {1, 21.85, "nan", R, 9, 19.2, RA},
                           {1, 21.85, "NA", R, 9, 21.0, RA},
                           {1, 20.55, "nan", R, 9, 12.5, RA},
                           {1, 20.55, "-inf", R, 9, 16.5, RA},
                           {1, 9.85, "0.00000", R, 9, 12.5, RA},
                           {1, 9.85, "inf", R, 9, 16.5, RA},
                           {3, 26.75, "NA", R, 9, 12.0, RA},
                           {3, 26.75, "1\u20132", R, 9, 16.0, RA},
                           {3, 26.43, "NA", R, 9, 16.0, RA},
                           {3, 26.11, "NA", R, 9, 16.0, RA},
                           {3, 25.79, "-0.3333", R, 9, 12.0, RA},
                           {3, 25.79, "-0.5\u20131e+300", R, 9, 16.0, RA},
                       });
}

// The layout keeps the whole label even where it is far wider than its column: reference and
// target stand only 4.0 apart. The omega also stays as it is in the layout's text.
TEST(ReportLayout, LabelsAreNeverShortened) {
    const std::string label(120, 'x');
    const RatioTable ratios = {{50, label, label + "\u03a9", 1, 1, 1, METHOD_FIELLER, "", ""}};
    const auto pages = layout_report({{label, samples::treatment(label)}}, nullptr, &ratios);
    ASSERT_EQ(pages.size(), 3u);
    expect_runs(pages, {
                           {1, 26.4, "Treatment: " + label, B, 12},
                           {3, 26.75, label, R, 9, 4.0},
                           {3, 26.75, label + "\u03a9", R, 9, 8.0},
                       });
}

TEST(ReportLayout, NoResultsGivesTheHeadAlone) {
    const auto pages = layout_report({}, nullptr, nullptr);
    // Even an empty result map gives one page, holding the title and the author line.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].runs.size(), 2u);
}

TEST(ReportLayout, MethodLineOnlyForChoicesOtherThanTheDefaults) {
    // the defaults: nothing between the author line and the first treatment
    const auto plain = layout_report(one_treatment(), nullptr, nullptr, MethodChoices{});
    EXPECT_DOUBLE_EQ(y_of(plain[0], "Treatment: Treatment 1"), 26.4);
    // Searching backwards from position 0 can match only at the start of the text, so npos here
    // means that the run does not begin with "Link:".
    for (const TextRun& run : plain[0].runs)
        EXPECT_EQ(run.text.rfind("Link:", 0), std::string::npos);

    struct Case {
        MethodChoices method;
        std::string line;
    };
    // Each case changes one of the two choices. Either change alone brings the line in, and the
    // line then names both the link and the limits.
    const Case cases[] = {
        {{LinkKind::Logit, LimitsMethod::Wald}, "Link: Logit   Limits: Wald (z = 1.96)"},
        {{LinkKind::Probit, LimitsMethod::Fiducial}, "Link: Probit   Limits: Fiducial (Finney)"},
    };
    for (const Case& c : cases) {
        auto results = one_treatment();
        // The link is held twice, in the treatment's result and in the method choices, and the
        // test sets both to the same value so that the line and the table titles agree.
        results.begin()->second.link = c.method.link;
        const auto pages = layout_report(results, nullptr, nullptr, c.method);
        // The line takes the place at 26.4 where the treatment's title stood, and the title moves
        // down by 0.5 to 25.9.
        EXPECT_DOUBLE_EQ(y_of(pages[0], c.line), 26.4) << c.line;
        EXPECT_DOUBLE_EQ(y_of(pages[0], "Treatment: Treatment 1"), 25.9);
        const std::string model = c.method.link.label();
        // The table title takes the link's name, as in "Logit Analysis on Log10(dose)"; NaN would
        // mean that no such title was found.
        EXPECT_FALSE(std::isnan(y_of(pages[0], model + " Analysis on Log10(dose)"))) << model;
        // Finney's record stands under the goodness of fit with fiducial limits only
        bool heterogeneity = false;
        for (const TextRun& run : pages[0].runs)
            heterogeneity |= run.text.rfind("Heterogeneity h: ", 0) == 0;
        EXPECT_EQ(heterogeneity, c.method.limits == LimitsMethod::Fiducial);
    }
}

TEST(ReportLayout, LimitsHeadingNamesTheLimitsMethod) {
    // delta-method limits are confidence limits; only Fieller's are fiducial
    struct Case {
        LimitsMethod limits;
        std::string heading, absent;
    };
    const Case cases[] = {
        {LimitsMethod::Wald, "95% Confidence Limits", "95% Fiducial Limits"},
        {LimitsMethod::Fiducial, "95% Fiducial Limits", "95% Confidence Limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        MethodChoices method;
        method.limits = c.limits;
        // The treatment's data are the same in both cases, so the heading can follow only from the
        // method passed in here.
        const auto pages = layout_report(one_treatment(), nullptr, nullptr, method);
        int headings = 0;
        for (const ReportPage& page : pages) {
            for (const TextRun& run : page.runs) {
                // Checked on every run of every page, so one table left with the other method's
                // heading fails the test even if the count below were right.
                EXPECT_NE(run.text, c.absent);
                if (run.text != c.heading) continue;
                ++headings;
                EXPECT_EQ(run.font, R);
                EXPECT_EQ(run.size, 9);
                EXPECT_DOUBLE_EQ(run.x, 9.0);
                EXPECT_EQ(run.align, L);
            }
        }
        // Both tables begin on page 1, and the rows continued on page 2 bring no heading of their
        // own, so a third one would be an error.
        EXPECT_EQ(headings, 2);  // the log-scale and the dose-scale tables
    }
}
