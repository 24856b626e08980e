// Plain rows read in stretches on worker threads give the same table and the same fault as
// the general scanner reading every byte, whatever the stretch size and thread count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/xlsx/sheet_rows.h"
#include "tests/io/sheet_reading_outcome.h"

namespace tovarin {
namespace {

using test::sheet_outcome;
using test::zip_one_part;

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
    "ref=\"A1:C9\"/><sheetData>";
const char kTail[] = "</sheetData></worksheet>";

const char kStyles[] =
    "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"
    "</styleSheet>";

std::string plain_rows(int from, int to) {
    std::string s;
    for (int r = from; r <= to; ++r) {
        const std::string n = std::to_string(r);
        s += "<row r=\"" + n + "\" spans=\"1:3\"><c r=\"A" + n + "\"><v>" +
             std::to_string(r * 0.125) + "</v></c><c r=\"B" + n +
             "\" s=\"0\"><v>20</v></c><c r=\"C" + n + "\"><v>" + std::to_string(r % 21) +
             "</v></c></row>";
    }
    return s;
}

const std::string kHeader =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
    "t=\"s\"><v>2</v></c></row>";

struct Case {
    const char* what;
    std::string xml;
    test::SheetSetting setting;
};

std::vector<Case> cases() {
    const test::SheetSetting base{{"dose", "n", "dead", "x"}, kStyles, {}};
    test::SheetSetting small_cap = base;
    small_cap.limits.max_cells = 20;
    test::SheetSetting small_text = base;
    small_text.limits.max_text_bytes = 16;
    const std::string body = kHeader + plain_rows(2, 9);
    const auto sheet = [](const std::string& rows) { return kHead + rows + kTail; };
    return {
        {"plain rows", sheet(body), base},
        {"self-closing and empty cells, cells without r, other attributes, blanks",
         sheet(kHeader +
               "<row r=\"2\" x14ac:dyDescent=\"0.25\"><c r=\"A2\"/><c></c>"
               "<c t=\"n\"><v>3</v></c></row>\t<row r=\"4\"/><row r='5'>"
               "<c r=\"C5\" s='1' t=\"s\" ><v>3</v> </c></row>" +
               plain_rows(6, 9)),
         base},
        {"date styles",
         sheet(kHeader + "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45000.5</v></c></row>"), base},
        {"an inline string between plain rows",
         sheet(kHeader + plain_rows(2, 4) +
               "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><t>a&amp;b</t></is></c></row>" +
               plain_rows(6, 9)),
         base},
        {"formulas, truth values and error cells",
         sheet(kHeader +
               "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c><c r=\"B2\" "
               "t=\"b\"><v>1</v></c><c r=\"C2\" t=\"e\"><v>#N/A</v></c></row>" +
               plain_rows(3, 9)),
         base},
        {"rows without numbers after plain rows",
         sheet(body + "<row><c><v>7</v></c></row><row><c r=\"B2\"><v>8</v></c></row>"), base},
        {"rows that come back and cells given twice",
         sheet(body + "<row r=\"3\"><c r=\"A3\"><v>99</v></c></row>" + plain_rows(3, 3)), base},
        {"a cell of another row",
         sheet(kHeader + "<row r=\"2\"><c r=\"A7\"><v>1</v></c><c><v>2</v></c></row>"), base},
        {"line ends, comments and CDATA",
         sheet("\n" + body + "<!-- x -->\n<row r=\"10\"><c><v><![CDATA[5]]></v></c></row>"), base},
        {"a malformed tag after plain rows, with its line",
         sheet(body + "\n<row r=\"10\"><c r=\"A10\"><v>1</v></x></row>"), base},
        {"a shared string the workbook does not have",
         sheet(body + "<row r=\"10\"><c r=\"A10\" t=\"s\"><v>4</v></c></row>"), base},
        {"invalid numbers", sheet(body + "<row r=\"10\"><c r=\"A10\"><v>1.2.3</v></c></row>"),
         base},
        {"a number too large", sheet(body + "<row r=\"10\"><c r=\"A10\"><v>1e400</v></c></row>"),
         base},
        {"a row beyond the sheet", sheet(body + "<row r=\"1048577\"></row>"), base},
        {"a cell reference beyond the sheet",
         sheet(body + "<row r=\"10\"><c r=\"XFE10\"><v>1</v></c></row>"), base},
        {"the cell cap as cells arrive, before a later fault",
         sheet(body + "<row r=\"10\"><c r=\"A10\"><v>x</v></c></row>"), small_cap},
        {"the text budget", sheet(body), small_text},
        {"elements after sheetData",
         kHead + body +
             "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
             "</worksheet>",
         base},
        {"sheetData named in a comment before it",
         std::string("<worksheet><!-- <sheetData> --><sheetData>") + body + kTail, base},
        {"prefixed names",
         "<x:worksheet xmlns:x=\"urn:x\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" "
         "x:t=\"s\"><x:v>0</x:v></x:c></x:row>" +
             plain_rows(2, 3) + "</x:sheetData></x:worksheet>",
         base},
        {"a sheet that ends inside sheetData", kHead + body, base},
        {"junk after the document", sheet(body) + "<worksheet/>", base},
        {"an empty sheetData", "<worksheet><sheetData/></worksheet>", base},
        {"a document in UTF-16", std::string("\xFF\xFE<\0w\0/\0>\0", 10), base},
        {"inline strings of plain text",
         sheet(kHeader + plain_rows(2, 3) +
               "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>T01</t></is></c>"
               "<c r=\"B4\" t=\"inlineStr\"><is> <t xml:space=\"preserve\"> a b\t</t> </is> "
               "</c><c r=\"C4\" t=\"inlineStr\" s=\"1\"><is><t/></is></c></row>"
               "<row r=\"5\"><c t=\"inlineStr\"><is><t>_x0041_x</t></is></c></row>" +
               plain_rows(6, 9)),
         base},
        {"inline strings only the scanner reads",
         sheet(kHeader +
               "<row r=\"2\"><c t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r></is></c>"
               "<c t=\"inlineStr\"><is><t>x&lt;y</t></is></c>"
               "<c t=\"inlineStr\"><is><t>\xC3\xA9</t></is></c></row>"
               "<row r=\"3\"><c t=\"inlineStr\"><is><t>k</t><rPh><t>z</t></rPh></is></c>"
               "<c t=\"inlineStr\"><is/></c><c t=\"inlineStr\"><is><t><![CDATA[c]]></t></is>"
               "</c></row><row r=\"4\"><c t=\"inlineStr\"/><c t=\"inlineStr\"></c>"
               "<c t=\"inlineStr\"><is><t>]]</t></is></c></row>" +
               plain_rows(5, 9)),
         base},
        {"a malformed inline string",
         sheet(body + "<row r=\"10\"><c t=\"inlineStr\"><is><t>a</is></c></row>"), base},
    };
}

TEST(SheetStretches, SameTableAndFaultAsTheScanner) {
    for (const Case& c : cases()) {
        const std::string zip = zip_one_part(c.xml);
        const std::string want = sheet_outcome(zip, c.setting, false, 1, 1 << 20);
        for (int threads : {1, 2, 3, 4})
            for (std::size_t stretch : {std::size_t{1}, std::size_t{61}, std::size_t{1} << 20})
                EXPECT_EQ(sheet_outcome(zip, c.setting, true, threads, stretch), want)
                    << c.what << ", " << threads << " threads, stretches of " << stretch;
    }
}

// What some of the cases hold, written out by hand (row 4 holds no value and is left out).
TEST(SheetStretches, ScannerReadsTheCasesAsWritten) {
    const auto all = cases();
    const auto outcome = [&](std::size_t i) {
        return sheet_outcome(zip_one_part(all[i].xml), all[i].setting, true, 3, 61);
    };
    EXPECT_EQ(outcome(1),
              "rows 6\n"
              "[3:dose] kind 1: NA NA 0.75 0.875 1 1.125\n"
              "[3:n] kind 1: NA NA 20 20 20 20\n"
              "[3:dead] kind 2: 1/3 3/x 1/6 1/7 1/8 1/9\n");
    EXPECT_EQ(outcome(2),
              "rows 1\n[3:dose] kind 2: 5/2023-03-15 12:00:00\n[3:n] kind 1: NA\n"
              "[3:dead] kind 1: NA\n");
    EXPECT_EQ(outcome(10), "fault: cell A10 refers to a shared string the workbook does not have");
    EXPECT_EQ(outcome(15), "fault: the worksheet's table is too large (7 rows by 3 columns)");
}

// Inline strings of plain text are read by the plain-row reader itself (the cases above show
// the same table as the scanner's), the others left to the scanner from their row.
TEST(SheetStretches, PlainInlineStringsStayOnThePlainRows) {
    const std::string plain =
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>T01</t></is></c><c "
        "t=\"inlineStr\"><is> <t xml:space=\"preserve\"> a</t> </is> </c></row>";
    const std::string rich = "<row r=\"5\"><c t=\"inlineStr\"><is><r><t>a</t></r></is></c></row>";
    PlainRows out;
    read_plain_rows(plain + rich, 0, out);
    EXPECT_EQ(out.end, plain.size());
    ASSERT_EQ(out.cells.size(), 2u);
    const std::string text = plain + rich;
    EXPECT_EQ(out.cells[0].shared, PlainCell::kInline);
    EXPECT_EQ(text.substr(out.cells[0].text_at, out.cells[0].text_size), "T01");
    EXPECT_EQ(text.substr(out.cells[1].text_at, out.cells[1].text_size), " a");
    EXPECT_EQ(out.cells[1].col, 1u);
}

// A sheet of many stretches whose part is damaged at its end: the fault in a row read before
// the damage is found is the one reported.
TEST(SheetStretches, FaultBeforeDamageIsReportedFirst) {
    std::string rows = kHeader + plain_rows(2, 20000);
    rows += "<row r=\"20001\"><c r=\"A20001\"><v>1..5</v></c></row>" + plain_rows(20002, 20100);
    std::string zip = zip_one_part(kHead + rows + kTail);
    // The checksum of the member, in its local header and the central directory.
    const std::size_t central = zip.rfind("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    zip[14] = static_cast<char>(zip[14] ^ 0x5A);
    zip[central + 16] = static_cast<char>(zip[central + 16] ^ 0x5A);
    const test::SheetSetting setting{{"dose", "n", "dead"}, "", {}};
    const std::string want = sheet_outcome(zip, setting, false, 1, 1 << 20);
    EXPECT_EQ(want, "fault: cell A20001 holds an invalid number");
    for (int threads : {1, 4})
        EXPECT_EQ(sheet_outcome(zip, setting, true, threads, 4096), want) << threads;
    // Without the bad row, the damage itself is reported by both.
    std::string good = zip_one_part(kHead + kHeader + plain_rows(2, 20100) + kTail);
    const std::size_t good_central = good.rfind("PK\x01\x02");
    good[14] = static_cast<char>(good[14] ^ 0x5A);
    good[good_central + 16] = static_cast<char>(good[good_central + 16] ^ 0x5A);
    const std::string damaged = sheet_outcome(good, setting, false, 1, 1 << 20);
    EXPECT_EQ(damaged.rfind("fault: the workbook's part s.xml is damaged", 0), 0u) << damaged;
    EXPECT_EQ(sheet_outcome(good, setting, true, 4, 4096), damaged);
}

}  // namespace
}  // namespace tovarin
