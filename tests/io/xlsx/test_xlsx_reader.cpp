// Reading .xlsx workbooks written by other programs: LibreOffice Calc (converted from CSV
// fixtures) and hand-built packages whose XML spells out layouts Calc never writes.

#include <gtest/gtest.h>

#include <cmath>

#include "io/formats.h"
#include "io/xlsx/xlsx_package.h"
#include "io/xlsx/xlsx_reader.h"
#include "io/xlsx/zip_archive.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"
#include "tests/io/xlsx_test_package.h"

namespace tovarin {
namespace {

using test::dt;
using test::fixture;
using test::same_cell;

// lo_kinds.csv as Calc stored it: the first sheet is named "lo_kinds", not "Data".
TEST(XlsxReader, CalcWorkbookKeepsCellsAsStored) {
    const DoseTable t = read_xlsx(fixture("lo_kinds.xlsx"));
    ASSERT_EQ(test::names(t),
              (std::vector<std::string>{"treatment", "dose", "n", "dead", "replicate", "when",
                                        "checked", "twice", "broken"}));
    // The CSV's empty line became an empty row, which is left out.
    ASSERT_EQ(t.rows(), 3u);

    const Column& treatment = t.columns[0];
    ASSERT_EQ(treatment.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(treatment.cells[0], std::string("Malathion, 5% EC")));
    EXPECT_TRUE(same_cell(treatment.cells[1], std::string("say \"hi\"")));
    EXPECT_TRUE(same_cell(treatment.cells[2], std::string("Água ±χ²")));

    const Column& dose = t.columns[1];
    ASSERT_EQ(dose.kind, ColumnKind::Real);
    EXPECT_EQ(dose.reals, (std::vector<double>{0.5, 1.0, 2.25}));

    const Column& n = t.columns[2];
    ASSERT_EQ(n.kind, ColumnKind::Integer);
    EXPECT_EQ(n.ints, (std::vector<std::int64_t>{20, 20, 18}));

    // Whole numbers with a gap: real, the gap NaN.
    const Column& dead = t.columns[3];
    ASSERT_EQ(dead.kind, ColumnKind::Real);
    EXPECT_EQ(dead.reals[0], 2.0);
    EXPECT_TRUE(std::isnan(dead.reals[1]));
    EXPECT_EQ(dead.reals[2], 9.0);

    // A text that looks like a number stays text.
    const Column& rep = t.columns[4];
    ASSERT_EQ(rep.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(rep.cells[0], std::string("10")));

    const Column& when = t.columns[5];
    ASSERT_EQ(when.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(when.cells[0], dt(2021, 3, 15)));
    EXPECT_TRUE(same_cell(when.cells[1], dt(2021, 3, 16, 13, 45, 0)));
    EXPECT_TRUE(is_missing(when.cells[2]));

    const Column& checked = t.columns[6];
    ASSERT_EQ(checked.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(checked.cells[0], true));
    EXPECT_TRUE(same_cell(checked.cells[1], false));

    // Formula results are the cached values.
    const Column& twice = t.columns[7];
    ASSERT_EQ(twice.kind, ColumnKind::Integer);
    EXPECT_EQ(twice.ints, (std::vector<std::int64_t>{40, 40, 36}));

    // #DIV/0! and a trailing empty field are missing.
    const Column& broken = t.columns[8];
    ASSERT_EQ(broken.kind, ColumnKind::Real);
    EXPECT_TRUE(std::isnan(broken.reals[0]));
    EXPECT_EQ(broken.reals[1], 10.0);
    EXPECT_TRUE(std::isnan(broken.reals[2]));
}

// Text formula results are stored as formula strings (t="str"), one longer than 8 KB.
TEST(XlsxReader, CalcFormulaResults) {
    const DoseTable t = read_xlsx(fixture("lo_formulas.xlsx"));
    ASSERT_EQ(test::names(t), (std::vector<std::string>{"label", "dose", "day", "shout", "later",
                                                        "above", "long"}));
    EXPECT_TRUE(same_cell(t.columns[3].cell(0), std::string("ALPHA")));
    EXPECT_TRUE(same_cell(t.columns[3].cell(1), std::string("BETAü")));
    std::string alpha;
    for (int i = 0; i < 3000; ++i) alpha += "Alpha";
    EXPECT_TRUE(same_cell(t.columns[6].cell(0), alpha));
    EXPECT_TRUE(same_cell(t.columns[6].cell(1), std::int64_t{15000}));
}

TEST(XlsxReader, HandBuiltLayoutAlignsCellsByReference) {
    const DoseTable t = read_xlsx(fixture("hand_layout.xlsx"));
    // The chart sheet that comes first holds no cells; the first worksheet is "Results".
    // Column E has neither header nor data but lies between used columns.
    ASSERT_EQ(test::names(t),
              (std::vector<std::string>{"treatment", "dose", "n", "dead", "", "when", "note"}));
    ASSERT_EQ(t.rows(), 3u);

    // Escaped carriage return, preserved blanks, an inline string.
    const Column& a = t.columns[0];
    EXPECT_TRUE(same_cell(a.cells[0], std::string("line\rbreak")));
    EXPECT_TRUE(same_cell(a.cells[1], std::string(" spaced ")));
    EXPECT_TRUE(same_cell(a.cells[2], std::string("late")));

    // B2 came before A2 in the XML; B3's format "0.00 \"mm\"" is not a date; B6's format 14
    // is redefined by the workbook as "0.000".
    ASSERT_EQ(t.columns[1].kind, ColumnKind::Real);
    EXPECT_EQ(t.columns[1].reals, (std::vector<double>{2.5, 5.0, 10.0}));
    ASSERT_EQ(t.columns[2].kind, ColumnKind::Integer);
    EXPECT_EQ(t.columns[2].ints, (std::vector<std::int64_t>{20, 20, 10}));

    // D2 has no reference and follows C2; D3 is #N/A.
    const Column& d = t.columns[3];
    ASSERT_EQ(d.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(d.cells[0], std::int64_t{7}));
    EXPECT_TRUE(is_missing(d.cells[1]));
    EXPECT_TRUE(same_cell(d.cells[2], true));

    ASSERT_EQ(t.columns[4].kind, ColumnKind::Real);
    EXPECT_TRUE(std::isnan(t.columns[4].reals[0]));

    // 1904 date system: serial 0 is 1904-01-01.
    const Column& f = t.columns[5];
    ASSERT_EQ(f.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(f.cells[0], dt(1904, 1, 1)));
    EXPECT_TRUE(same_cell(f.cells[1], dt(1904, 1, 1, 18, 0, 0)));
    EXPECT_TRUE(same_cell(f.cells[2], dt(2020, 2, 29, 6, 30, 0)));

    // A formula's cached text; a formula never calculated is missing.
    const Column& g = t.columns[6];
    EXPECT_TRUE(same_cell(g.cells[0], std::string("computed")));
    EXPECT_TRUE(is_missing(g.cells[1]));
    EXPECT_TRUE(same_cell(g.cells[2], dt(1908, 1, 2, 12, 0, 0)));
}

TEST(XlsxReader, HeaderCellsKeepNumbersAndDates) {
    const DoseTable t = read_xlsx(fixture("hand_header_kinds.xlsx"));
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_TRUE(same_cell(t.columns[0].name, std::int64_t{2021}));
    EXPECT_TRUE(same_cell(t.columns[1].name, dt(2021, 3, 15)));
    EXPECT_TRUE(same_cell(t.columns[2].name, std::string()));
    EXPECT_TRUE(same_cell(t.columns[3].name, std::string("dose")));
    EXPECT_FALSE(t.columns[0].name_text().has_value());

    // Serial 59 is 1900-02-28; 60 would be Excel's phantom 29 February; 61 is 1 March.
    const Column& b = t.columns[1];
    EXPECT_TRUE(same_cell(b.cells[0], dt(1900, 2, 28)));
    EXPECT_TRUE(same_cell(b.cells[1], dt(1900, 3, 1)));
    EXPECT_EQ(t.columns[3].reals, (std::vector<double>{0.5, -1.25e-3}));
}

// The example workbook shipped in assets/: first sheet "Data", the budworm table.
TEST(XlsxReader, TemplateWorkbookHoldsTheBudwormTable) {
    const std::string path = std::string(TOVARIN_SOURCE_DIR) + "/assets/template_data.xlsx";
    EXPECT_EQ(locate_xlsx_parts(ZipArchive::open_file(path)).sheet_name, "Data");
    const DoseTable t = read_spreadsheet(path);
    ASSERT_EQ(test::names(t),
              (std::vector<std::string>{"treatment", "dose", "n", "dead", "replicate"}));
    ASSERT_EQ(t.rows(), 12u);
    EXPECT_TRUE(same_cell(t.columns[0].cells[0], std::string("Male")));
    EXPECT_TRUE(same_cell(t.columns[0].cells[11], std::string("Female")));
    EXPECT_EQ(t.columns[1].ints,
              (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 1, 2, 4, 8, 16, 32}));
    EXPECT_EQ(t.columns[2].ints, std::vector<std::int64_t>(12, 20));
    EXPECT_EQ(t.columns[3].ints,
              (std::vector<std::int64_t>{1, 4, 9, 13, 18, 20, 0, 2, 6, 10, 12, 16}));
}

TEST(XlsxReader, SpreadsheetDispatchByExtension) {
    EXPECT_TRUE(is_spreadsheet_path("a/b/Data.XLSX"));
    EXPECT_TRUE(is_spreadsheet_path("old.Xls"));
    EXPECT_FALSE(is_spreadsheet_path("table.csv"));
    EXPECT_FALSE(is_spreadsheet_path("xlsx"));
    // The same table through both formats.
    const DoseTable x = read_spreadsheet(fixture("lo_budworm.xlsx"));
    const DoseTable l = read_spreadsheet(fixture("lo_budworm.xls"));
    ASSERT_EQ(x.columns.size(), l.columns.size());
    for (std::size_t c = 0; c < x.columns.size(); ++c) {
        EXPECT_EQ(x.columns[c].kind, l.columns[c].kind) << c;
        for (std::size_t r = 0; r < x.rows(); ++r)
            EXPECT_TRUE(same_cell(x.columns[c].cell(r), l.columns[c].cell(r))) << c << "," << r;
    }
}

TEST(XlsxReader, MissingFileAndFolderGiveClearErrors) {
    try {
        read_xlsx("/nonexistent/table.xlsx");
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "File not found: /nonexistent/table.xlsx");
    }
    EXPECT_THROW(read_xlsx(std::string(TOVARIN_SOURCE_DIR) + "/tests"), ReadError);
    try {
        read_xlsx(fixture("hand_empty.xlsx"));
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "The first worksheet (\"Sheet1\") is empty.");
    }
    // A legacy workbook under an .xlsx name is named for what it is.
    try {
        read_xlsx(fixture("lo_kinds.xls"));
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("legacy .xls"), std::string::npos) << e.what();
    }
}

// The table is read from the worksheet named "Data" when there is one, else from the first
// worksheet; chart sheets are never candidates.
TEST(XlsxReader, ReadsTheDataSheetElseTheFirst) {
    const auto marked = [](const std::string& mark) {
        return test::SheetPart{mark, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + mark +
                                         "</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v>"
                                         "</c></row>"};
    };
    struct Case {
        std::vector<test::SheetPart> sheets;
        std::string header;  // the header of the sheet that must be read
    };
    test::SheetPart chart_data{"Data", "", true};
    const Case cases[] = {
        {{marked("Notes"), marked("Data")}, "Data"},
        {{marked("Notes"), marked(" dATA ")}, " dATA "},
        {{marked("Notes"), marked("Results")}, "Notes"},
        {{chart_data, marked("Results"), marked("Other")}, "Results"},
    };
    test::TempFile file("sheet_choice.xlsx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        test::write_xlsx(file.path, c.sheets);
        const DoseTable t = read_spreadsheet(file.str());
        EXPECT_EQ(test::names(t), std::vector<std::string>{c.header});
    }
    // An empty "Data" sheet is named in the error, even when another sheet holds cells.
    test::write_xlsx(file.path, {marked("Notes"), {"Data", ""}});
    try {
        read_spreadsheet(file.str());
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_EQ(std::string(e.what()), "The worksheet \"Data\" is empty: " + file.str());
    }
}

}  // namespace
}  // namespace tovarin
