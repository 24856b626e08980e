// BIFF8 cell records (cached formula results, truth values), read from workbook streams
// assembled here record by record, and from Calc-written .xls fixtures.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "io/xls/compound_file.h"
#include "io/xls/xls_biff_cells.h"
#include "io/xls/xls_reader.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"

namespace tovarin {
namespace {

using test::dt;
using test::fixture;
using test::same_cell;

std::string le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string rec(unsigned id, const std::string& data) {
    return le16(id) + le16(static_cast<unsigned>(data.size())) + data;
}
std::string num(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}
// FORMULA: row, col, xf, 8-byte result, flags, chn, an empty token list.
std::string formula(unsigned row, unsigned col, unsigned xf, const std::string& result) {
    return rec(0x0006, le16(row) + le16(col) + le16(xf) + result + le16(0) + le32(0) + le16(0));
}
std::string special(unsigned kind, unsigned value = 0) {
    return std::string{char(kind), 0, char(value), 0, 0, 0, '\xFF', '\xFF'};
}
std::string bof(unsigned type) {
    return rec(0x0809, le16(0x0600) + le16(type) + std::string(12, 0));
}

// Globals with XF 0 (General) and XF 1 (custom format 164, a date); one worksheet.
std::string workbook_stream(const std::string& sheet_records, bool date1904 = false) {
    std::string xf0 = le16(0) + le16(0) + std::string(16, 0);
    std::string xf1 = le16(0) + le16(164) + std::string(16, 0);
    std::string fmt = le16(164) + le16(10) + std::string(1, 0) + "yyyy-mm-dd";
    std::string globals_head = bof(0x0005) + rec(0x0022, le16(date1904 ? 1 : 0)) +
                               rec(0x041E, fmt) + rec(0x00E0, xf0) + rec(0x00E0, xf1);
    const std::size_t sheet_name_len = 6;
    const std::size_t boundsheet_size = 4 + 4 + 2 + 2 + sheet_name_len;
    const std::size_t sheet_at = globals_head.size() + boundsheet_size + 4;  // + EOF
    std::string boundsheet = rec(0x0085, le32(static_cast<unsigned>(sheet_at)) + std::string{0, 0} +
                                             std::string{char(6), 0} + "Sheet1");
    return globals_head + boundsheet + rec(0x000A, "") + bof(0x0010) + sheet_records +
           rec(0x000A, "");
}

// Every cell of the first worksheet; nothing when the stream cannot be read.
std::vector<BiffCell> xls_formula_and_bool_cells(std::string_view stream) {
    std::vector<BiffCell> out;
    try {
        const XlsWorkbook wb = read_xls_globals(stream);
        read_xls_sheet_cells(stream, wb, wb.worksheets.at(0),
                             [&](BiffCell&& c) { out.push_back(std::move(c)); });
    } catch (const ReadError&) {
    }
    return out;
}

const Cell* find(const std::vector<BiffCell>& cells, unsigned row, unsigned col) {
    for (const auto& c : cells)
        if (c.row == row && c.col == col) return &c.value;
    return nullptr;
}

TEST(XlsBiffCells, FormulaResultsAndTruthValues) {
    // A text result longer than one record continues in a CONTINUE record, there as UTF-16.
    const std::string head = std::string("Al");
    const std::string string_rec = rec(0x0207, le16(4) + std::string(1, 0) + head);
    const std::string cont = rec(0x003C, std::string(1, 1) + le16(u'p') + le16(0x03C7));
    const std::string sheet =
        formula(1, 0, 0, num(2.5)) + formula(1, 1, 1, num(44270)) +     // number; date by format
        formula(1, 2, 0, special(0)) + string_rec + cont +              // text "Alpχ"
        formula(1, 3, 0, special(1, 1)) +                               // TRUE
        formula(1, 4, 0, special(2, 7)) +                               // #DIV/0!
        formula(1, 5, 0, special(3)) +                                  // empty text
        rec(0x0205, le16(2) + le16(0) + le16(0) + std::string{0, 0}) +  // FALSE
        rec(0x0205, le16(2) + le16(1) + le16(0) + std::string{char(0x2A), 1}) +  // #N/A
        bof(0x0020) + formula(9, 9, 0, num(1)) + rec(0x000A, "") +  // a chart's substream
        formula(2, 0, 0, num(4));
    const auto cells = xls_formula_and_bool_cells(workbook_stream(sheet));

    ASSERT_NE(find(cells, 1, 0), nullptr);
    EXPECT_TRUE(same_cell(*find(cells, 1, 0), 2.5));
    EXPECT_TRUE(same_cell(*find(cells, 1, 1), dt(2021, 3, 15)));
    ASSERT_NE(find(cells, 1, 2), nullptr);
    EXPECT_TRUE(same_cell(*find(cells, 1, 2), std::string("Alp\xCF\x87")));
    EXPECT_TRUE(same_cell(*find(cells, 1, 3), true));
    EXPECT_EQ(find(cells, 1, 4), nullptr);  // errors and empty texts give no value
    EXPECT_EQ(find(cells, 1, 5), nullptr);
    EXPECT_TRUE(same_cell(*find(cells, 2, 0), false));
    ASSERT_NE(find(cells, 2, 1), nullptr);
    EXPECT_TRUE(is_missing(*find(cells, 2, 1)));  // an error value: a missing cell
    EXPECT_EQ(find(cells, 9, 9), nullptr);
    EXPECT_TRUE(same_cell(*find(cells, 2, 0), false));

    // The 1904 system moves the date.
    const auto cells1904 =
        xls_formula_and_bool_cells(workbook_stream(formula(1, 1, 1, num(0)), true));
    ASSERT_EQ(cells1904.size(), 1u);
    EXPECT_TRUE(same_cell(cells1904[0].value, dt(1904, 1, 1)));
}

TEST(XlsBiffCells, DamagedStreamsGiveWhatFits) {
    const std::string good = workbook_stream(formula(1, 0, 0, num(2.5)) + formula(2, 0, 0, num(3)));
    ASSERT_EQ(xls_formula_and_bool_cells(good).size(), 2u);
    // Every truncation and every single-byte change reads within bounds.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_LE(xls_formula_and_bool_cells(good.substr(0, cut)).size(), 2u);
    for (std::size_t pos = 0; pos < good.size(); ++pos) {
        std::string bad = good;
        bad[pos] = static_cast<char>(bad[pos] ^ 0xFF);
        xls_formula_and_bool_cells(bad);
    }
    // A real compound document cut anywhere, even inside its last sector.
    std::ifstream in(fixture("lo_kinds.xls"), std::ios::binary);
    const std::string xls((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(compound_file_stream(xls, u"Workbook").has_value());
    for (std::size_t cut = 0; cut < xls.size(); cut += 97) {
        if (const auto s = compound_file_stream(xls.substr(0, cut), u"Workbook"))
            xls_formula_and_bool_cells(*s);
    }
    EXPECT_TRUE(xls_formula_and_bool_cells("").empty());
    EXPECT_FALSE(compound_file_stream("", u"Workbook").has_value());
    EXPECT_FALSE(compound_file_stream(std::string(4096, '\xD0'), u"Workbook").has_value());
}

// Calc's .xls: numeric and comparison formulas keep their cached results. Calc stores 0 for a text
// formula's result, so those cells are not checked.
TEST(XlsBiffCells, CalcFormulasThroughTheReader) {
    const DoseTable t = read_xls(fixture("lo_formulas.xls"));
    ASSERT_EQ(t.columns.size(), 7u);
    ASSERT_EQ(t.columns[4].kind, ColumnKind::Integer);
    EXPECT_EQ(t.columns[4].ints, (std::vector<std::int64_t>{44271, 44562}));  // =C2+1
    EXPECT_EQ(t.columns[5].ints, (std::vector<std::int64_t>{1, 0}));          // =B2>1
    EXPECT_TRUE(same_cell(t.columns[6].cell(1), std::int64_t{15000}));        // =LEN(G2)

    std::ifstream in(fixture("lo_formulas.xls"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto stream = compound_file_stream(bytes, u"WORKBOOK");  // names ignore case
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->substr(0, 4), std::string("\x09\x08\x10\x00", 4));
}

}  // namespace
}  // namespace tovarin
