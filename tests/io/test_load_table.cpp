#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/csv/csv_reader.h"
#include "io/load_table.h"
#include "platform/read_error.h"

using namespace tovarin;

namespace {

std::vector<std::string> names(const DoseTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.push_back(c.name_text().value_or("<not text>"));
    return out;
}

}  // namespace

TEST(LoadTable, AddsTreatmentAndReplicateOnlyWhenMissing) {
    struct Case {
        std::string csv;
        std::vector<std::string> expected_names;
    };
    const Case cases[] = {
        {"dose,n,dead\n1,10,2\n2,10,5\n", {"dose", "n", "dead", "treatment", "replicate"}},
        // Trimmed, lower-cased matching; the names themselves stay as written.
        {" Treatment ,dose,n,dead\nA,1,10,2\nB,2,10,5\n",
         {" Treatment ", "dose", "n", "dead", "replicate"}},
        {"dose,n,dead,REPLICATE\n1,10,2,1\n2,10,5,2\n",
         {"dose", "n", "dead", "REPLICATE", "treatment"}},
        // Only `treatment` counts: a `group` column still gets the added treatment column.
        {"group,dose,n,dead\nA,1,10,2\nB,2,10,5\n",
         {"group", "dose", "n", "dead", "treatment", "replicate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        DoseTable t = read_csv_text(c.csv);
        add_default_columns(t);
        EXPECT_EQ(names(t), c.expected_names);
        ASSERT_EQ(t.rows(), 2u);
        for (const auto& col : t.columns) EXPECT_EQ(col.size(), 2u);
    }
}

TEST(LoadTable, AddedColumnsHoldTheDefaultTexts) {
    DoseTable t = read_csv_text("dose,n,dead\n1,10,2\n2,10,\n");
    add_default_columns(t);
    const Column* tr = t.column("treatment");
    const Column* rep = t.column("replicate");
    ASSERT_TRUE(tr && rep);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tr->cell(i), Cell{std::string("Treatment 1")});
        EXPECT_EQ(rep->cell(i), Cell{std::string()});  // empty text, not missing
    }
    // Missing cells of the file stay missing.
    EXPECT_TRUE(t.column("dead")->missing(1));

    // A header-only file gets the two columns too, with no rows.
    DoseTable empty = read_csv_text("dose,n,dead\n");
    add_default_columns(empty);
    EXPECT_EQ(empty.columns.size(), 5u);
    EXPECT_EQ(empty.rows(), 0u);
}

TEST(LoadTable, RejectsAHeaderThatIsNotText) {
    DoseTable t;
    t.add_column(Column::real("dose", {1, 2}));
    Column numeric_header = Column::real("", {10, 10});
    numeric_header.name = 2.5;  // a spreadsheet header cell holding a number
    t.add_column(numeric_header);
    try {
        add_default_columns(t);
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(),
                     "Column 2 has a header that is not text (a number or a date); the first "
                     "row must hold column names.");
    }
    EXPECT_EQ(t.columns.size(), 2u);  // left as given
}

TEST(LoadTable, ColumnsAreFoundByTheirTrimmedLowerCaseName) {
    DoseTable t;
    t.add_column(Column::real(" Dose\t", {1}));
    t.add_column(Column::real("DOSE", {2}));  // the first match wins
    Column numeric_header = Column::real("", {3});
    numeric_header.name = 2.5;
    t.add_column(numeric_header);
    t.add_column(Column::real("n ", {4}));
    EXPECT_EQ(t.find("dose"), 0);
    EXPECT_EQ(t.find("n"), 3);
    EXPECT_EQ(t.find("dos"), -1);
    EXPECT_EQ(t.find("2.5"), -1);  // a header that is not text has no name
    EXPECT_EQ(t.column("n")->reals[0], 4.0);
}
