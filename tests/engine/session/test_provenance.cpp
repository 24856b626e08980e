// The provenance record: the cleaning's tally of rows by reason, the report's line and the
// rows of the workbook's "About" sheet.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/session/provenance.h"

using namespace tovarin;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Provenance, EachRowCountsUnderTheFirstRuleItFails) {
    struct Case {
        double dose, n, dead;
        const char* reason;  // nullptr: the row is fitted
    } cases[] = {
        {NaN, 10, 1, "dose, n or dead missing or not a number"},
        {1, NaN, 1, "dose, n or dead missing or not a number"},
        {-1, 0, NaN, "dose, n or dead missing or not a number"},
        {-1, 0, 1, "n not above 0"},
        {0, -5, -1, "n not above 0"},
        {0, 10, 11, "dead below 0 or above n"},
        {-2, 10, -1, "dead below 0 or above n"},
        {0, 10, 10, "dose 0 (control group, not fitted)"},
        {-0.5, 10, 3, "dose below 0"},
        {1e-300, 10, 0, nullptr},
        {2, 0.5, 0.5, nullptr},
    };
    for (const auto& c : cases) {
        const RowCounts counts = count_rows({c.dose}, {c.n}, {c.dead});
        EXPECT_EQ(counts.read, 1u);
        if (!c.reason) {
            EXPECT_TRUE(counts.dropped.empty()) << c.dose;
            continue;
        }
        ASSERT_EQ(counts.dropped.size(), 1u) << c.reason;
        EXPECT_EQ(counts.dropped[0].reason, c.reason);
    }
    // kinds keep the order of the rules, whatever the order of the rows
    const RowCounts mixed = count_rows({0, -1, 0, NaN, 3}, {1, 1, 1, 1, 1}, {0, 0, 1, 0, 0});
    ASSERT_EQ(mixed.dropped.size(), 3u);
    EXPECT_EQ(mixed.dropped[0].rows, 1u);  // not a number
    EXPECT_EQ(mixed.dropped[1].rows, 2u);  // dose 0
    EXPECT_EQ(mixed.dropped[2].rows, 1u);  // dose below 0
    EXPECT_EQ(mixed.dropped_total(), 4u);
}

Provenance sample() {
    Provenance p;
    p.file = "bioassay.csv";
    p.sha256 = std::string(64, 'a');
    p.rows = count_rows({0, 1, 2, NaN}, {10, 10, 10, 10}, {1, 2, 3, 4});
    p.version = "1.1.0";
    p.run_time = "2026-12-21T02:00:00+00:00";
    p.choices = {{"Natural mortality", "Ignore", true}, {"LCx", "50, 90", true}};
    return p;
}

TEST(Provenance, ReportLineHoldsTheInputAndTheRun) {
    Provenance p = sample();
    const std::string head = "bioassay.csv; SHA-256 " + std::string(64, 'a') +
                             "; 4 rows read, 2 dropped; Tovarin 1.1.0; 2026-12-21T02:00:00+00:00";
    EXPECT_EQ(provenance_line(p), head);
    p.choices[0] = {"Natural mortality", "Abbott (from controls)", false};
    EXPECT_EQ(provenance_line(p), head);
}

TEST(Provenance, ChoicesLineNamesEveryChoice) {
    Provenance p = sample();
    EXPECT_EQ(provenance_choices_line(p), "Natural mortality: Ignore; LCx: 50, 90");
    p.choices.clear();
    EXPECT_EQ(provenance_choices_line(p), "");
}

TEST(Provenance, AboutRowsHoldTheWholeRecord) {
    const auto rows = provenance_rows(sample());
    const std::vector<std::pair<std::string, std::string>> want = {
        {"File", "bioassay.csv"},
        {"SHA-256", std::string(64, 'a')},
        {"Rows read", "4"},
        {"Rows dropped: dose, n or dead missing or not a number", "1"},
        {"Rows dropped: dose 0 (control group, not fitted)", "1"},
        {"Version", "Tovarin 1.1.0"},
        {"Run time", "2026-12-21T02:00:00+00:00"},
        {"Natural mortality", "Ignore"},
        {"LCx", "50, 90"},
    };
    EXPECT_EQ(rows, want);
}

}  // namespace
