// Reading legacy .xls workbooks (written by LibreOffice Calc from the CSV fixtures): the same
// table shape as the .xlsx reader gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "io/formats.h"
#include "io/xls/xls_reader.h"
#include "io/xlsx/xlsx_reader.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"

namespace tovarin {
namespace {

using test::dt;
using test::fixture;
using test::same_cell;

TEST(XlsReader, CalcWorkbookKeepsCellsAsStored) {
    const DoseTable t = read_xls(fixture("lo_kinds.xls"));
    ASSERT_EQ(t.columns.size(), 9u);
    EXPECT_EQ(test::name_of(t.columns[0]), "treatment");
    ASSERT_EQ(t.rows(), 3u);  // the empty row is left out, as in the .xlsx reader

    EXPECT_TRUE(same_cell(t.columns[0].cells[0], std::string("Malathion, 5% EC")));
    EXPECT_TRUE(same_cell(t.columns[0].cells[2], std::string("Água ±χ²")));
    ASSERT_EQ(t.columns[1].kind, ColumnKind::Real);
    EXPECT_EQ(t.columns[1].reals, (std::vector<double>{0.5, 1.0, 2.25}));
    ASSERT_EQ(t.columns[2].kind, ColumnKind::Integer);
    EXPECT_EQ(t.columns[2].ints, (std::vector<std::int64_t>{20, 20, 18}));
    ASSERT_EQ(t.columns[3].kind, ColumnKind::Real);
    EXPECT_TRUE(std::isnan(t.columns[3].reals[1]));
    EXPECT_TRUE(same_cell(t.columns[4].cells[0], std::string("10")));

    const Column& when = t.columns[5];
    ASSERT_EQ(when.kind, ColumnKind::Mixed);
    EXPECT_TRUE(same_cell(when.cells[0], dt(2021, 3, 15)));
    EXPECT_TRUE(same_cell(when.cells[1], dt(2021, 3, 16, 13, 45, 0)));
    EXPECT_TRUE(is_missing(when.cells[2]));

    // Truth values and cached formula results (#DIV/0! missing), as in the .xlsx.
    EXPECT_TRUE(same_cell(t.columns[6].cell(0), true));
    EXPECT_TRUE(same_cell(t.columns[6].cell(1), false));
    ASSERT_EQ(t.columns[7].kind, ColumnKind::Integer);
    EXPECT_EQ(t.columns[7].ints, (std::vector<std::int64_t>{40, 40, 36}));
    EXPECT_TRUE(t.columns[8].missing(0));
    EXPECT_TRUE(same_cell(t.columns[8].cell(1), 10.0));
}

// Calc wrote the same CSV both ways; both readers give the same table.
TEST(XlsReader, SameTableAsTheXlsxReaderGives) {
    const DoseTable l = read_xls(fixture("lo_kinds.xls"));
    const DoseTable x = read_xlsx(fixture("lo_kinds.xlsx"));
    ASSERT_EQ(l.columns.size(), x.columns.size());
    ASSERT_EQ(l.rows(), x.rows());
    for (std::size_t c = 0; c < x.columns.size(); ++c) {
        SCOPED_TRACE(test::name_of(x.columns[c]));
        EXPECT_TRUE(same_cell(l.columns[c].name, x.columns[c].name));
        EXPECT_EQ(l.columns[c].kind, x.columns[c].kind);
        for (std::size_t r = 0; r < x.rows(); ++r)
            EXPECT_TRUE(same_cell(l.columns[c].cell(r), x.columns[c].cell(r))) << r;
    }
}

TEST(XlsReader, BudwormTableAsInTheCsv) {
    const DoseTable t = read_xls(fixture("lo_budworm.xls"));
    ASSERT_EQ(test::names(t),
              (std::vector<std::string>{"treatment", "dose", "n", "dead", "replicate"}));
    EXPECT_EQ(t.columns[3].ints,
              (std::vector<std::int64_t>{1, 4, 9, 13, 18, 20, 0, 2, 6, 10, 12, 16}));
}

// One workbook (lo_sheets.fods) written as BIFF8 by Calc and as BIFF7 by Gnumeric: the table
// is on the second of three sheets, "DATA ", and its dates are in the 1904 system.
TEST(XlsReader, DataSheetOfCalcAndGnumericWorkbooks) {
    for (const char* file : {"lo_sheets.xls", "gn_sheets_biff7.xls"}) {
        SCOPED_TRACE(file);
        const DoseTable t = read_xls(fixture(file));
        ASSERT_EQ(test::names(t),
                  (std::vector<std::string>{"treatment", "dose", "n", "dead", "when", "at", "twice",
                                            "note", "shout", "above"}));
        ASSERT_EQ(t.rows(), 3u);
        // Windows-1252 beyond Latin-1 in the BIFF7 file: the euro sign is byte 0x80.
        const std::vector<std::string> treatments = {"Água ±²", "€5 µg", "Gamma"};
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_TRUE(same_cell(t.columns[0].cell(r), treatments[r])) << r;
        EXPECT_EQ(t.columns[1].reals, (std::vector<double>{0.5, 1.2345678, 0.01}));
        EXPECT_EQ(t.columns[2].ints, (std::vector<std::int64_t>{20, 20, 18}));
        EXPECT_EQ(t.columns[3].ints, (std::vector<std::int64_t>{2, -70000, 9}));
        // A built-in date format, a custom date-time format, a time on the 1904 system's day 0.
        EXPECT_TRUE(same_cell(t.columns[4].cell(0), dt(2021, 3, 15)));
        EXPECT_TRUE(same_cell(t.columns[4].cell(1), dt(2021, 3, 16, 13, 45, 0)));
        EXPECT_TRUE(same_cell(t.columns[5].cell(0), dt(1904, 1, 1, 13, 45, 0)));
        EXPECT_TRUE(t.columns[5].missing(1));
        // Cached formula results: =C2*2, and #DIV/0! as missing.
        EXPECT_TRUE(same_cell(t.columns[6].cell(0), 40.0));
        EXPECT_TRUE(t.columns[6].missing(2));
        EXPECT_TRUE(same_cell(t.columns[7].cell(0), std::string("abcd")));  // rich text
        EXPECT_TRUE(same_cell(t.columns[7].cell(1), std::string("plain")));
        EXPECT_TRUE(same_cell(t.columns[9].cell(0), false));  // =B2>1
        EXPECT_TRUE(same_cell(t.columns[9].cell(1), true));
    }
    // Gnumeric keeps the text results of formulas (=A2&"!"); Calc stores 0 for them.
    const DoseTable g = read_xls(fixture("gn_sheets_biff7.xls"));
    EXPECT_TRUE(same_cell(g.columns[8].cell(1), std::string("€5 µg!")));
}

// Gnumeric wrote this Excel 95 workbook under a Russian locale: code page 1251.
TEST(XlsReader, CyrillicTextInCodePage1251) {
    const DoseTable t = read_xls(fixture("gn_cyrillic_biff7.xls"));
    ASSERT_EQ(t.rows(), 2u);
    EXPECT_TRUE(same_cell(t.columns[0].cell(0), std::string("Дельтаметрин")));
    EXPECT_TRUE(same_cell(t.columns[0].cell(1), std::string("Жук «Ёлка» №2")));
    EXPECT_EQ(t.columns[1].reals, (std::vector<double>{1.0, 2.5}));
}

// Calc splits shared strings longer than a record into CONTINUE records, the Greek one
// stored two bytes per character.
TEST(XlsReader, LongTextsOverSeveralRecords) {
    const DoseTable t = read_xls(fixture("lo_long_text.xls"));
    ASSERT_EQ(t.rows(), 4u);
    std::string latin, greek;
    for (int i = 0; i < 9000; ++i) latin += static_cast<char>('a' + i % 26);
    for (int i = 0; i < 5000; ++i) {
        const unsigned cp = 0x3B1 + i % 25;  // two UTF-8 bytes each
        greek += static_cast<char>(0xC0 | cp >> 6);
        greek += static_cast<char>(0x80 | (cp & 0x3F));
    }
    EXPECT_TRUE(same_cell(t.columns[0].cell(0), latin));
    EXPECT_TRUE(same_cell(t.columns[0].cell(1), greek));
    EXPECT_TRUE(same_cell(t.columns[0].cell(2), std::string("after")));
    EXPECT_TRUE(same_cell(t.columns[0].cell(3), std::string("Ωmega")));
    EXPECT_EQ(t.columns[1].ints, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

// Inputs kept from fuzzing lo_budworm.xls. One has cells moved past column IV, where no
// worksheet has cells: they are left out (they once made a table thousands of columns wide). The
// other lost its sheet's end record.
TEST(XlsReader, FuzzFindings) {
    const DoseTable wide = read_xls(fixture("fuzz_xls_wide.xls"));
    EXPECT_EQ(wide.columns.size(), 5u);
    EXPECT_EQ(test::name_of(wide.columns[0]), "treatment");
    try {
        read_xls(fixture("fuzz_xls_no_eof.xls"));
        ADD_FAILURE() << "no error";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("has no end record"), std::string::npos) << e.what();
    }
}

// Each failure names the file once, after the reason: random bytes after a valid header are
// a damaged file, not text that cannot be decoded.
TEST(XlsReader, DamagedFilesGiveReadErrors) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "tovarin_xls_damaged";
    fs::create_directories(dir);
    std::ifstream in(fixture("lo_kinds.xls"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    std::string noise;
    for (unsigned x = 12345; noise.size() < 6000;) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 16);
    }

    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"empty.xls", "", "has no compound document header"},
        {"text.xls", "treatment,dose,n,dead\n", "has no compound document header"},
        {"zip.xls", "PK\x03\x04 not really a zip", "zip archive"},
        {"half.xls", good.substr(0, good.size() / 2), "damaged"},
        {"header_only.xls", good.substr(0, 512), "damaged"},
        {"noise.xls", good.substr(0, 512) + noise, "damaged"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        SCOPED_TRACE(name);
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        try {
            read_table_as(kExcelInput, p.string());
            ADD_FAILURE() << "no error";
        } catch (const ReadError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(reason), std::string::npos) << text;
            EXPECT_EQ(text.find("decoded"), std::string::npos) << text;
            const auto at = text.find(p.string());
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(p.string(), at + 1), std::string::npos) << text;
            EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z') << text;
        }
    }
    EXPECT_THROW(read_xls((dir / "absent.xls").string()), ReadError);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tovarin
