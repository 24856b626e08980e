// Cleaning of the loaded table: names, treatment column, numbers, dropped rows, labels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "engine/glm/engine_error.h"
#include "engine/probit/probit.h"
#include "engine/probit/probit_clean.h"
#include "platform/worker_threads.h"

using namespace tovarin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds text cells even for digits, so the cleaning has to parse them. An empty string remains a
// text cell here, distinct from a missing one.
Column texts(const std::string& name, const std::vector<std::string>& values) {
    std::vector<Cell> cells;
    for (const auto& v : values) cells.emplace_back(v);
    return Column::mixed(name, std::move(cells));
}

// Keeps the order of the treatments, so comparing the result checks the sorting as well as the set
// of labels.
std::vector<std::string> labels(const CleanedTable& c) {
    std::vector<std::string> out;
    for (const auto& t : c.treatments) out.push_back(t.first);
    return out;
}

// Returns "" when cleaning succeeds, which makes a search for an expected message fail. Exceptions
// of other types pass through and fail the test.
std::string failure(const DoseTable& t) {
    try {
        clean_dose_table(t);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// Headers are trimmed and lower-cased in the cleaned table, columns the analysis does not know are
// kept, and log10dose goes last. Without a treatment column tcol is empty and the rows share the
// label "Treatment 1".
TEST(ProbitClean, RecognisesNormalisedNamesAndRequiresDoseNDead) {
    DoseTable t;
    t.add_column(Column::real(" Dose ", {1, 2}));
    t.add_column(Column::integer("N", {10, 10}));
    t.add_column(Column::integer("DEAD", {2, 7}));
    t.add_column(texts("Notes", {"a", "b"}));
    const CleanedTable c = clean_dose_table(t);
    std::vector<std::string> names;
    for (const auto& col : c.table.columns) names.push_back(*col.name_text());
    EXPECT_EQ(names, (std::vector<std::string>{"dose", "n", "dead", "notes", "log10dose"}));
    EXPECT_EQ(c.tcol, std::nullopt);
    EXPECT_EQ(labels(c), std::vector<std::string>{"Treatment 1"});
    EXPECT_NEAR(c.table.column("log10dose")->reals[1], std::log10(2.0), 1e-15);

    DoseTable ragged = t;
    // Column 3 is "Notes", which the analysis does not use, yet its shorter length alone must get
    // the table refused.
    ragged.columns[3].cells.pop_back();
    EXPECT_NE(failure(ragged).find("malformed"), std::string::npos);

    // The required columns are checked even when there are no rows, so an empty table without
    // "dead" is an error and not an empty result.
    DoseTable no_dead;
    no_dead.add_column(Column::real("dose", {}));
    no_dead.add_column(Column::real("n", {}));
    EXPECT_EQ(failure(no_dead), REQUIRED_COLUMNS_MESSAGE);
}

// The name decides, not the position: treatment, then group, trat and trt. In the second case
// "group" stands last and still wins. The reported tcol is the normalised name, so " TRAT" comes
// back as "trat".
TEST(ProbitClean, TreatmentColumnPriority) {
    struct Case {
        std::vector<std::string> names;
        const char* tcol;
    } cases[] = {{{"group", "treatment"}, "treatment"},
                 {{"trt", "trat", "group"}, "group"},
                 {{"trt", " TRAT"}, "trat"},
                 {{"trt"}, "trt"}};
    for (const auto& k : cases) {
        DoseTable t;
        for (const auto& n : k.names) t.add_column(texts(n, {"x"}));
        t.add_column(Column::real("dose", {1}));
        t.add_column(Column::real("n", {1}));
        t.add_column(Column::real("dead", {0}));
        EXPECT_EQ(clean_dose_table(t).tcol, k.tcol);
    }
}

TEST(ProbitClean, ReadsTextNumbersAndDropsUnusableRows) {
    // Rows: 0,25 reads 0.25; 1,000 reads 1.0; a word, an empty cell, non-finite texts and
    // out-of-range counts drop out; dead = 0 and dead = n stay.
    DoseTable t;
    // The comma is a decimal mark, never a thousands separator. "1e400" is beyond the range of a
    // double and is dropped like "inf".
    t.add_column(texts("dose", {"0,25", "1,000", "abc", "", "inf", "1e400", "nan", "2", "4", "-1",
                                "0", "8", "16", "32"}));
    // Row 8 drops out for n = 0 and row 13 for an infinite n, although their doses 4 and 32 are
    // usable.
    t.add_column(Column::real("n", {10, 10, 10, 10, 10, 10, 10, 10, 0, 10, 10, 10, 10,
                                    std::numeric_limits<double>::infinity()}));
    // The dead cells mix integers, reals and texts. Row 7 fails on "1e999", row 11 because 11
    // exceeds its n of 10, and row 12 because the count is negative.
    t.add_column(Column::mixed(
        "dead", {Cell(std::int64_t{0}), Cell(std::int64_t{10}), Cell(1.0), Cell(1.0), Cell(1.0),
                 Cell(1.0), Cell(1.0), Cell(std::string("1e999")), Cell(0.0), Cell(1.0), Cell(1.0),
                 Cell(std::string("11")), Cell(std::string("-1")), Cell(1.0)}));
    const CleanedTable c = clean_dose_table(t);
    // Rows 0 and 1 survive; they hold the two extremes, none dead and all 10 dead, so both limits
    // of the range are inclusive.
    EXPECT_EQ(c.table.column("dose")->reals, (std::vector<double>{0.25, 1.0}));
    EXPECT_EQ(c.table.column("dead")->reals, (std::vector<double>{0.0, 10.0}));
    EXPECT_EQ(c.table.column("n")->kind, ColumnKind::Real);
    EXPECT_EQ(c.table.rows(), 2u);
}

// Labels compare as text, so "10" comes before "2", and capitals come before small letters: "B"
// (66) before "a" (97).
TEST(ProbitClean, LabelsSortByCharacterCodes) {
    auto table = [](Column treatment) {
        DoseTable t;
        t.add_column(std::move(treatment));
        // The row count is read from the table because the treatment column has been moved into
        // it.
        const std::size_t n = t.rows();
        t.add_column(Column::real("dose", std::vector<double>(n, 1.0)));
        t.add_column(Column::real("n", std::vector<double>(n, 5.0)));
        t.add_column(Column::real("dead", std::vector<double>(n, 1.0)));
        return t;
    };
    EXPECT_EQ(labels(clean_dose_table(table(Column::integer("treatment", {2, 10, 1, 2})))),
              (std::vector<std::string>{"1", "10", "2"}));

    // a whole-number column with an empty cell is read as reals: labels carry ".0", and the
    // row without a value stays in the cleaned table but in no treatment
    const CleanedTable r = clean_dose_table(table(Column::real("treatment", {2, 10, 1, kNaN})));
    EXPECT_EQ(labels(r), (std::vector<std::string>{"1.0", "10.0", "2.0"}));
    EXPECT_EQ(r.table.rows(), 4u);
    // Group 0 is "1.0", and the only row with that value is row 2 of the input.
    EXPECT_EQ(r.treatments[0].second, std::vector<std::size_t>{2});

    EXPECT_EQ(labels(clean_dose_table(table(texts("treatment", {"b", "B", "a", "10", "A"})))),
              (std::vector<std::string>{"10", "A", "B", "a", "b"}));
}

// Row lists are ascending and index the cleaned table. No row is dropped here, so they equal the
// input positions.
TEST(ProbitClean, TreatmentsGatherTheirRowsInTableOrder) {
    // runs of one label, labels coming back later, missing and numeric labels
    std::vector<Cell> cells = {
        std::string("B"), std::string("B"), std::string("A"), std::monostate{}, std::string("B"),
        std::int64_t{7},  std::string("A"), std::string("7"), std::monostate{}, std::string("A")};
    DoseTable t;
    t.add_column(Column::mixed("treatment", cells));
    const std::size_t n = t.rows();
    t.add_column(Column::real("dose", std::vector<double>(n, 1.0)));
    t.add_column(Column::real("n", std::vector<double>(n, 5.0)));
    t.add_column(Column::real("dead", std::vector<double>(n, 1.0)));
    const CleanedTable c = clean_dose_table(t);
    EXPECT_EQ(labels(c), (std::vector<std::string>{"7", "A", "B"}));
    // The integer 7 in row 5 and the text "7" in row 7 give the same label and must share one
    // group.
    EXPECT_EQ(c.treatments[0].second, (std::vector<std::size_t>{5, 7}));
    EXPECT_EQ(c.treatments[1].second, (std::vector<std::size_t>{2, 6, 9}));
    EXPECT_EQ(c.treatments[2].second, (std::vector<std::size_t>{0, 1, 4}));

    // a large table read in stretches on several threads, runs crossing the stretches' ends:
    // the same groups as a plain map of every row's label gives
    set_worker_threads(4);
    std::vector<Cell> many;
    std::map<std::string, std::vector<std::size_t>> expected;
    // 30000 rows in runs of 700 make 43 runs, the last with 600 rows. Labels repeat every 17 runs,
    // so T0 covers runs 0, 17 and 34 and has to be joined from distant places.
    for (std::size_t r = 0; r < 30000; ++r) {
        const std::size_t run = r / 700;
        // Runs 3, 14, 25 and 36 have no label. Their rows still count in the table, so the row
        // numbers of later groups must step over them.
        if (run % 11 == 3) {
            many.emplace_back(std::monostate{});
            continue;
        }
        const std::string label = "T" + std::to_string(run % 17);
        many.emplace_back(label);
        expected[label].push_back(r);
    }
    DoseTable big;
    big.add_column(Column::mixed("treatment", many));
    big.add_column(Column::real("dose", std::vector<double>(many.size(), 1.0)));
    big.add_column(Column::real("n", std::vector<double>(many.size(), 5.0)));
    big.add_column(Column::real("dead", std::vector<double>(many.size(), 1.0)));
    const CleanedTable g = clean_dose_table(big);
    // The thread count outlives the call, so it is set back before the ASSERT, which would leave
    // the test on failure.
    set_worker_threads(1);
    // Stops on a differing count, since the loop below would otherwise advance the map iterator
    // past its end.
    ASSERT_EQ(g.treatments.size(), expected.size());
    // The map orders its string keys by character codes, the same order as the treatments ("T10"
    // before "T2"), so both can be walked side by side.
    auto e = expected.begin();
    for (const auto& [label, members] : g.treatments) {
        EXPECT_EQ(label, e->first);
        EXPECT_EQ(members, e->second) << label;
        ++e;
    }
}

// Values without a real logarithm (zero, negatives, NaN) become NaN in their own place, so the
// output stays aligned with the input rows.
TEST(ProbitClean, Log10Safe) {
    const auto v = log10_safe({100.0, 0.0, -2.0, kNaN, 0.001});
    EXPECT_DOUBLE_EQ(v[0], 2.0);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_TRUE(std::isnan(v[2]));
    EXPECT_TRUE(std::isnan(v[3]));
    EXPECT_DOUBLE_EQ(v[4], -3.0);
    // values met again, and more distinct values than are remembered, each get their own
    std::vector<double> doses;
    // 300 distinct doses pass three times. The comparison below is exact, so a remembered
    // logarithm must be the very double std::log10 gives.
    for (int k = 0; k < 3; ++k)
        for (int i = 1; i <= 300; ++i) doses.push_back(i * 0.125);
    const auto logs = log10_safe(doses);
    for (std::size_t i = 0; i < doses.size(); ++i) ASSERT_EQ(logs[i], std::log10(doses[i])) << i;
}

TEST(ProbitClean, ColumnsOfOneValueKeepItThroughDroppedRows) {
    // the loader's added columns hold one value for every row without repeating it
    DoseTable t;
    // The NaN dose removes row 2, so the one-value columns must shrink from 4 to 3 rows with the
    // others.
    t.add_column(Column::real("dose", {1, 2, kNaN, 4}));
    t.add_column(Column::real("n", {10, 10, 10, 10}));
    t.add_column(Column::real("dead", {1, 4, 5, 9}));
    t.add_column(Column::constant("treatment", std::string("Treatment 1"), 4));
    // The empty text is a value, not a missing cell; the checks below keep the two apart.
    t.add_column(Column::constant("replicate", std::string(), 4));
    // Runs the cleaning both on a table it may only read and on one it may take over; the two must
    // agree.
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        // The table handed over is a copy, because t is needed again in the next round and after
        // the loop.
        DoseTable copy = t;
        const CleanedTable c = owned ? clean_dose_table(std::move(copy)) : clean_dose_table(t);
        EXPECT_EQ(labels(c), std::vector<std::string>{"Treatment 1"});
        ASSERT_EQ(c.treatments[0].second.size(), 3u);
        const Column& tr = *c.table.column("treatment");
        const Column& rep = *c.table.column("replicate");
        ASSERT_EQ(tr.size(), 3u);
        ASSERT_EQ(rep.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tr.cell(i), Cell{std::string("Treatment 1")});
            EXPECT_EQ(rep.cell(i), Cell{std::string()});
            EXPECT_FALSE(rep.missing(i));
        }
        const ProbitRun run = compute_probit_glm(t);
        const DoseTable data = treatment_data(run.results.at("Treatment 1"));
        ASSERT_EQ(data.column("treatment")->size(), 3u);
        // Row 2 of the treatment's data is input row 3, since the dropped row closes up.
        EXPECT_EQ(data.column("treatment")->cell(2), Cell{std::string("Treatment 1")});
    }
    // a missing value: no row has a treatment
    DoseTable none = t;
    // Column 3 is the treatment column. It is still present, so the "Treatment 1" default does not
    // apply and the missing labels leave no groups.
    none.columns[3] = Column::constant("treatment", std::monostate{}, 4);
    EXPECT_TRUE(clean_dose_table(none).treatments.empty());
    // One stored text with a decimal comma is read as a number and given for both rows.
    EXPECT_EQ(numeric_values(Column::constant("x", std::string("2,5"), 2)),
              (std::vector<double>{2.5, 2.5}));
}
