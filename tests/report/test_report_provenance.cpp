// The report's provenance line (last page, Helvetica 7 at y = 1.5 cm, nothing else moves) and
// the controls' lines under a treatment's title.

#include <gtest/gtest.h>

#include <cmath>

#include "report/layout/report_layout.h"
#include "report/pdf/helvetica_widths.h"
#include "report/pdf/winansi.h"
#include "report_samples.h"

using namespace tovarin;

namespace {

Provenance sample_provenance() {
    Provenance p;
    p.file = "bioassay.csv";
    p.sha256 = std::string(64, 'f');
    p.rows.read = 12;
    p.version = "1.1.0";
    p.run_time = "2023-11-14T22:13:20+00:00";
    return p;
}

std::map<std::string, TreatmentResult> one_treatment() {
    return {{"Treatment 1", samples::treatment("Treatment 1")}};
}

bool same_run(const TextRun& a, const TextRun& b) {
    return a.font == b.font && a.size == b.size && a.x == b.x && a.y == b.y && a.align == b.align &&
           a.text == b.text;
}

TEST(ReportProvenance, LastLineOfTheLastPageAndNothingElseMoves) {
    const Provenance p = sample_provenance();
    const CombinedFit combo = samples::combo_with_tests();
    const RatioTable ratios_150 = samples::ratio_rows(150), ratios_75 = samples::ratio_rows(75);
    struct Case {
        const char* name;
        const CombinedFit* combo;
        const RatioTable* ratios;
        std::size_t pages;
    } cases[] = {{"no closing sections", nullptr, nullptr, 2},
                 {"comparison and 150 ratios", &combo, &ratios_150, 5},
                 {"a break after the very last ratio row", nullptr, &ratios_75, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = layout_report(one_treatment(), c.combo, c.ratios, {});
        const auto with = layout_report(one_treatment(), c.combo, c.ratios, {}, &p);
        // the pages handed out one at a time are the same pages
        std::vector<ReportPage> streamed;
        layout_report(
            one_treatment(), c.combo, c.ratios, {},
            [&](ReportPage&& page) { streamed.push_back(std::move(page)); }, &p);
        ASSERT_EQ(plain.size(), c.pages);
        ASSERT_EQ(with.size(), c.pages);
        ASSERT_EQ(streamed.size(), c.pages);
        for (std::size_t i = 0; i < c.pages; ++i) {
            const std::size_t extra = i + 1 == c.pages ? 1 : 0;
            ASSERT_EQ(with[i].runs.size(), plain[i].runs.size() + extra) << "page " << i + 1;
            ASSERT_EQ(streamed[i].runs.size(), with[i].runs.size());
            for (std::size_t k = 0; k < plain[i].runs.size(); ++k) {
                EXPECT_TRUE(same_run(with[i].runs[k], plain[i].runs[k]));
                EXPECT_TRUE(same_run(streamed[i].runs[k], with[i].runs[k]));
            }
        }
        const TextRun& last = with.back().runs.back();
        EXPECT_EQ(last.font, "Helvetica");
        EXPECT_EQ(last.size, 7);
        EXPECT_EQ(last.x, 2.0);
        EXPECT_EQ(last.y, 1.5);
        EXPECT_EQ(last.align, Align::Left);
        EXPECT_EQ(last.text, "bioassay.csv; SHA-256 " + std::string(64, 'f') +
                                 "; 12 rows read, 0 dropped; Tovarin 1.1.0; "
                                 "2023-11-14T22:13:20+00:00");
        EXPECT_TRUE(same_run(streamed.back().runs.back(), last));
    }
}

TEST(ReportProvenance, ChoicesOnALineOfTheirOwnUnderIt) {
    Provenance p = sample_provenance();
    p.choices = {{"Link", "Logit", false}, {"LCx", "50, 90", true}};
    const auto pages = layout_report(one_treatment(), nullptr, nullptr, {}, &p);
    const auto& runs = pages.back().runs;
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[runs.size() - 2].text, provenance_line(p));
    EXPECT_EQ(runs[runs.size() - 2].y, 1.5);
    const TextRun& last = runs.back();
    EXPECT_EQ(last.text, "Link: Logit; LCx: 50, 90");
    EXPECT_EQ(last.font, "Helvetica");
    EXPECT_EQ(last.size, 7);
    EXPECT_EQ(last.x, 2.0);
    EXPECT_EQ(last.y, 1.1);
}

double y_of(const ReportPage& page, const std::string& text) {
    for (const TextRun& run : page.runs)
        if (run.text == text) return run.y;
    return std::nan("");
}

TEST(ReportProvenance, ControlsAndEstimatedMortalityUnderTheTitle) {
    auto results = one_treatment();
    TreatmentResult& r = results.begin()->second;
    r.controls = std::make_shared<const ControlGroup>(ControlGroup{{0, 1}, 12, 120});
    const auto controls = layout_report(results, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(y_of(controls[0], "Treatment: Treatment 1"), 26.4);
    EXPECT_DOUBLE_EQ(y_of(controls[0], "Controls: 2 rows, 12/120 dead (10.0 %)"), 25.9);
    EXPECT_DOUBLE_EQ(y_of(controls[0], "Number of Observations: " + std::to_string(r.n_obs)),
                     25.55);

    r.controls = std::make_shared<const ControlGroup>(ControlGroup{{0}, 7.5, 50});
    r.natural_mortality = std::pair{0.11787, 0.02741};
    const auto estimate = layout_report(results, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(y_of(estimate[0], "Controls: 1 row, 7.5/50 dead (15.0 %)"), 25.9);
    EXPECT_DOUBLE_EQ(y_of(estimate[0], "Natural mortality C: 0.1179   Std Error: 0.0274"), 25.55);
    EXPECT_DOUBLE_EQ(y_of(estimate[0], "Number of Observations: " + std::to_string(r.n_obs)), 25.2);
}

// Every run of the last page at or below the record's first line, bottom line last.
std::vector<TextRun> record_runs(const ReportPage& page, std::size_t count) {
    return {page.runs.end() - static_cast<std::ptrdiff_t>(count), page.runs.end()};
}

std::string joined(const std::vector<TextRun>& runs) {
    std::string s;
    for (const TextRun& r : runs) s += (s.empty() ? "" : " ") + r.text;
    return s;
}

// A record too wide for the page is broken between its pieces, a name too long for a line of
// its own cut in the middle; no line passes the right margin (21 - 2 cm), and a record that
// fits keeps its one line.
TEST(ReportProvenance, ALongRecordIsBrokenWithinTheMargins) {
    const std::string hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::string name55 = "field_trial_2024_spodoptera_frugiperda_lambda_cyhal.csv";
    const std::string name250 = "x" + std::string(240, 'm') + "_tail.csv";
    ASSERT_EQ(name55.size(), 55u);
    const struct {
        const char* name;
        std::string file;
        std::vector<MethodChoice> choices;
        std::size_t record, choice;  // lines of each
        bool elided;
    } cases[] = {
        {"example file", "bioassay.csv", {}, 2, 0, false},
        {"55-character name", name55, {}, 2, 0, false},
        {"name wider than a line", name250, {}, 3, 0, true},
        {"long reference among the choices",
         name55,
         {{"Link", "Probit"}, {"Reference", std::string(75, 'R')}, {"LCx", "50, 90"}},
         2,
         2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Provenance p = sample_provenance();
        p.file = c.file;
        p.sha256 = hex;
        p.rows.read = 1200;
        p.rows.dropped = {{"dose 0 (control group, not fitted)", 30}};
        p.run_time = "2026-12-21T13:38:06+05:30";
        p.choices = c.choices;
        const auto pages = layout_report(one_treatment(), nullptr, nullptr, {}, &p);
        const auto runs = record_runs(pages.back(), c.record + c.choice);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const TextRun& r = runs[i];
            EXPECT_EQ(r.font, "Helvetica");
            EXPECT_EQ(r.size, 7);
            EXPECT_EQ(r.x, 2.0);
            EXPECT_EQ(r.align, Align::Left);
            const double right_cm =
                2.0 + winansi_width(false, utf8_to_winansi(r.text), 7) / 72 * 2.54;
            EXPECT_LE(right_cm, 19.0) << r.text;
            if (i + 1 < runs.size()) {
                // 0.3 cm within a record, 0.4 cm from the record to the choices
                const double step = i + 1 == c.record ? 0.4 : 0.3;
                EXPECT_NEAR(r.y - runs[i + 1].y, step, 1e-9) << i;
            }
        }
        const std::vector<TextRun> record(runs.begin(), runs.begin() + c.record);
        const std::vector<TextRun> choices(runs.begin() + c.record, runs.end());
        EXPECT_DOUBLE_EQ(record.back().y, c.choice > 1 ? 1.5 + 0.3 * (c.choice - 1) : 1.5);
        if (c.choice > 0) {
            EXPECT_EQ(choices.back().y, 1.1);
            EXPECT_EQ(joined(choices), provenance_choices_line(p));
        }
        // the 55-character name used to lose the dropped count, the version and the time
        EXPECT_NE(record.back().text.find("+05:30"), std::string::npos);
        if (!c.elided) {
            EXPECT_EQ(joined(record), provenance_line(p));  // broken after a ";" only
        } else {
            const std::string& first = record.front().text;
            EXPECT_EQ(first.rfind("xmmm", 0), 0u) << first;
            EXPECT_NE(first.find("mm\u2026mm"), std::string::npos) << first;
            EXPECT_EQ(first.substr(first.size() - 10), "_tail.csv;");
            EXPECT_NE(joined(record).find("1200 rows read, 30 dropped; Tovarin 1.1.0"),
                      std::string::npos);
        }
    }
}

}  // namespace
