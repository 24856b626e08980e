// Workbooks built here record by record, for what the Calc and Gnumeric fixtures cannot show:
// shared strings split across CONTINUE records in every way, each code page of 8-bit text,
// every number encoding, which sheet is read, and damaged records.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "io/formats.h"
#include "io/xls/xls_reader.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"
#include "tests/io/xls_test_stream.h"

namespace tovarin {
namespace {

using namespace test;

// Reads `stream` as a file; the table, or the error text.
DoseTable read_stream(const std::string& stream, const std::string& file = "tovarin_built.xls",
                      const std::u16string& name = u"Workbook") {
    const std::string path = write_temp(file, compound_file(name, stream));
    struct Remove {
        std::string p;
        ~Remove() { std::filesystem::remove(p); }
    } remove{path};
    return read_table_as(kExcelInput, path);
}

std::string error_of(const std::string& stream, const std::u16string& name = u"Workbook") {
    try {
        read_stream(stream, "tovarin_built.xls", name);
    } catch (const ReadError& e) {
        return e.what();
    }
    return "<no error>";
}

// XF 0 General, XF 1 the built-in date format 14.
std::string xfs() {
    return rec(0x00E0, le16(0) + le16(0) + std::string(16, 0)) +
           rec(0x00E0, le16(0) + le16(14) + std::string(16, 0));
}

std::string sheet_of(const std::string& records) {
    return workbook_stream(true, xfs(), {{"Sheet1", records}});
}

TEST(XlsStreams, SharedStringsSplitAcrossContinueRecords) {
    // 1: "abc" in one byte per character, going on as UTF-16 "déf" after an options byte.
    // 2: rich text (two runs) whose run list is cut by the record boundary.
    // 3: phonetic data (6 bytes) after the characters, cut by a boundary.
    // 4: starts at the start of a CONTINUE: no options byte there.
    const std::string sst_head = le32(4) + le32(4);
    const std::string s1a = le16(6) + std::string(1, 0) + "abc";
    const std::string s1b = std::string(1, 1) + le16(u'd') + le16(0xE9) + le16(u'f');
    const std::string s2 = le16(2) + std::string(1, 0x08) + le16(2) + "xy" + le32(0) + le16(1);
    const std::string s3 = le16(1) + std::string(1, 0x04) + le32(6) + "q" + std::string(3, 'U');
    const std::string s3rest = std::string(3, 'U');
    const std::string s4 = le16(2) + std::string(1, 1) + le16(0x03A9) + le16(u'x');
    const std::string globals = xfs() + rec(0x00FC, sst_head + s1a) + rec(0x003C, s1b + s2) +
                                rec(0x003C, le16(1) + s3) + rec(0x003C, s3rest) + rec(0x003C, s4);
    std::string cells = label_sst(0, 0, 0);
    for (unsigned i = 0; i < 4; ++i) cells += label_sst(i + 1, 0, i);
    const DoseTable t = read_stream(workbook_stream(true, globals, {{"Sheet1", cells}}));
    ASSERT_EQ(t.rows(), 4u);
    EXPECT_EQ(name_of(t.columns[0]), "abcdéf");
    const std::vector<std::string> want = {"abcdéf", "xy", "q", "Ωx"};
    for (std::size_t r = 0; r < want.size(); ++r)
        EXPECT_TRUE(same_cell(t.columns[0].cell(r), want[r])) << r;
}

TEST(XlsStreams, EightBitTextInItsCodePage) {
    struct Case {
        int code_page;  // -1: no CODEPAGE record
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {-1, "\x80 5", "€ 5"},  // Windows-1252 when the workbook names none
        {1252, "\x8A\xE9", "Šé"},      {1250, "\x8A\xB9", "Šą"},
        {1251, "\xC0\xFF\xA8", "АяЁ"}, {1253, "\xE1\xD9", "αΩ"},
        {10000, "\x8A\xA5", "ä•"},  // Mac Roman, under both of its numbers
        {32768, "\x8A\xA5", "ä•"},     {850, "\x82\x9C", "é£"},
        {932, "plain", "plain"},  // ASCII reads in any code page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code_page);
        const std::string globals =
            (c.code_page < 0 ? std::string() : rec(0x0042, le16(unsigned(c.code_page)))) + xfs();
        const std::string label = le16(static_cast<unsigned>(c.bytes.size())) + c.bytes;
        const std::string cells = rec(0x0204, le16(0) + le16(0) + le16(0) + le16(4) + "name") +
                                  rec(0x0204, le16(1) + le16(0) + le16(0) + label);
        const DoseTable t = read_stream(workbook_stream(false, globals, {{"Sheet1", cells}}),
                                        "tovarin_cp.xls", u"Book");
        ASSERT_EQ(t.rows(), 1u);
        EXPECT_TRUE(same_cell(t.columns[0].cell(0), c.text));
    }
    // A multi-byte code page with bytes beyond ASCII is refused, naming the code page.
    const std::string globals = rec(0x0042, le16(932)) + xfs();
    const std::string cells = rec(0x0204, le16(0) + le16(0) + le16(0) + le16(2) + "\x93\xFA");
    const std::string e = error_of(workbook_stream(false, globals, {{"S", cells}}), u"Book");
    EXPECT_NE(e.find("code page 932"), std::string::npos) << e;
}

TEST(XlsStreams, EveryNumberEncoding) {
    const auto rk = [](unsigned row, unsigned col, unsigned v, unsigned xf = 0) {
        return rec(0x027E, le16(row) + le16(col) + le16(xf) + le32(v));
    };
    const std::string cells =
        label_sst(0, 0, 0) + label_sst(0, 1, 0) + label_sst(0, 2, 0) + label_sst(0, 3, 0) +
        rk(1, 0, 0x3FF80000) +                                // 1.5, a truncated double
        rk(1, 1, (12345u << 2) | 3) +                         // 123.45, a whole number / 100
        rk(1, 2, (static_cast<unsigned>(-70000) << 2) | 2) +  // -70000
        rk(1, 3, 0x40A2C000 | 1) +                            // 2400 / 100 = 24
        rec(0x00BD, le16(2) + le16(0) + le16(0) + le32(0x40000000) +  // MULRK: 2.0, 3, date
                        le16(0) + le32((3u << 2) | 2) + le16(1) + le32((44270u << 2) | 2) +
                        le16(2)) +
        number(2, 3, 0.1) + number(2, 256, 9.0);  // past column IV: damage, left out
    const std::string sst = rec(0x00FC, le32(1) + le32(1) + biff8_text("h"));
    const DoseTable t = read_stream(workbook_stream(true, xfs() + sst, {{"Sheet1", cells}}));
    ASSERT_EQ(t.rows(), 2u);
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[0].reals, (std::vector<double>{1.5, 2.0}));
    ASSERT_EQ(t.columns[1].kind, ColumnKind::Real);
    EXPECT_NEAR(t.columns[1].reals[0], 123.45, 1e-12);
    EXPECT_EQ(t.columns[1].reals[1], 3.0);
    EXPECT_TRUE(same_cell(t.columns[2].cell(0), std::int64_t{-70000}));
    EXPECT_TRUE(same_cell(t.columns[2].cell(1), dt(2021, 3, 15)));
    EXPECT_TRUE(same_cell(t.columns[3].cell(0), 24.0));
    EXPECT_TRUE(same_cell(t.columns[3].cell(1), 0.1));
}

TEST(XlsStreams, SheetDataElseTheFirstWorksheet) {
    bool biff8 = true;
    const auto sheet = [&](const std::string& name, const std::string& header, unsigned type = 0) {
        const std::string text =
            biff8 ? biff8_text(header) : le16(static_cast<unsigned>(header.size())) + header;
        return TestSheet{name, rec(0x0204, le16(0) + le16(0) + le16(0) + text), type};
    };
    struct Case {
        std::vector<TestSheet> sheets;
        std::string header;
    };
    const auto cases = [&] {
        return std::vector<Case>{
            {{sheet("Notes", "notes"), sheet(" dATa\t", "data")}, "data"},
            {{sheet("Data", "chart", 2), sheet("Sheet1", "first"), sheet("Data2", "other")},
             "first"},  // a chart sheet named Data holds no table
            {{sheet("Sheet1", "first"), sheet("Data", "data"), sheet("data", "second")}, "data"},
        };
    };
    for (bool b8 : {true, false}) {
        biff8 = b8;
        for (const auto& c : cases()) {
            SCOPED_TRACE(c.header + (biff8 ? " BIFF8" : " BIFF5"));
            const DoseTable t = read_stream(workbook_stream(biff8, xfs(), c.sheets),
                                            "tovarin_sheets.xls", biff8 ? u"Workbook" : u"Book");
            ASSERT_EQ(t.columns.size(), 1u);
            EXPECT_EQ(name_of(t.columns[0]), c.header);
        }
    }
    // A "Data" sheet is read even when it is empty, and the message says which sheet.
    biff8 = true;
    const std::string e =
        error_of(workbook_stream(true, xfs(), {sheet("Sheet1", "first"), {" Data", ""}}));
    EXPECT_NE(e.find("The worksheet \" Data\" is empty: "), std::string::npos) << e;
}

TEST(XlsStreams, DamagedRecordsNameTheirReason) {
    const std::string sst = rec(0x00FC, le32(1) + le32(1) + biff8_text("h"));
    const std::string good = label_sst(0, 0, 0) + number(1, 0, 2.5);
    std::string no_sheet_eof = workbook_stream(true, sst, {{"Sheet1", good}});
    no_sheet_eof.resize(no_sheet_eof.size() - 4);
    const std::string cut = no_sheet_eof + le16(0x0203) + le16(0xFFFF);
    std::string old_version = workbook_stream(true, sst, {{"Sheet1", good}});
    old_version[4] = 0x00, old_version[5] = 0x04;
    std::string bad_offset = workbook_stream(true, sst, {{"Sheet1", good}});
    const auto at = bad_offset.find(std::string("\x85\x00", 2));
    bad_offset[at + 4] = 1;
    struct Case {
        std::string stream;
        std::string reason;
    };
    const Case cases[] = {
        {workbook_stream(true, sst, {{"S", rec(0x0203, le16(1) + le16(0) + le16(0) + "ab")}}),
         "a cell record is shorter than its fields"},
        {workbook_stream(true, sst, {{"S", label_sst(0, 0, 1)}}),
         "A1 refers to a shared string the workbook does not have"},
        {workbook_stream(true, sst + rec(0x002F, std::string(6, 0)), {{"S", good}}),
         "password-protected"},
        {no_sheet_eof, "(it has no end record)"},
        {cut, "cut short"},
        {bof(0x0600, 0x0005) + sst, "globals have no end record"},
        {old_version, "BIFF version 0x0400"},
        {bad_offset, "missing from the workbook stream"},
        {workbook_stream(true, sst, {{"Chart1", good, 2}}), "has no worksheet"},
        {rec(0x0001, "x") + good, "holds no Excel workbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string e = error_of(c.stream);
        EXPECT_NE(e.find(c.reason), std::string::npos) << e;
        EXPECT_NE(e.find("tovarin_built.xls"), std::string::npos) << e;
    }
    EXPECT_NE(error_of(sheet_of(good), u"Other").find("has no workbook stream"), std::string::npos);
    EXPECT_NE(error_of(sheet_of(good), u"EncryptedPackage").find("password-protected"),
              std::string::npos);
}

// Each cell holds its own copy of a shared string: a few kilobytes of cells that all refer to
// one long string are refused before their texts pass 256 MB.
TEST(XlsStreams, TextOfASheetIsBounded) {
    const std::string sst =
        rec(0x00FC, le32(1) + le32(1) + le16(8000) + std::string(1, 0) + std::string(8000, 'x'));
    std::string cells;
    for (unsigned i = 0; i < 34000; ++i) cells += label_sst(i, 0, 0);
    const std::string e = error_of(workbook_stream(true, xfs() + sst, {{"Sheet1", cells}}));
    EXPECT_NE(e.find("holds more than 256 MB of text"), std::string::npos) << e;
}

}  // namespace
}  // namespace tovarin
