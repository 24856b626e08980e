// Spreadsheet serial dates and date formats. Reference serials: Excel's documented date
// systems (1900: serial 1 is 1900-01-01, 60 the non-existent 1900-02-29, 2958465 is
// 9999-12-31; 1904: serial 0 is 1904-01-01) and serials LibreOffice Calc wrote for the
// dates of tests/io/fixtures/lo_kinds.csv.

#include <gtest/gtest.h>

#include "io/sheet/excel_dates.h"
#include "io/xlsx/xlsx_cells.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"

namespace tovarin {
namespace {

using test::dt;

TEST(ExcelDates, SerialsInBothSystems) {
    struct Case {
        double serial;
        bool date1904;
        DateTime want;
    };
    const Case cases[] = {
        {1, false, dt(1900, 1, 1)},
        {59, false, dt(1900, 2, 28)},
        {60, false, dt(1900, 2, 28)},  // the phantom 29 February
        {61, false, dt(1900, 3, 1)},
        {0.5, false, dt(1899, 12, 31, 12, 0, 0)},  // a time alone: Excel's "1900-01-00"
        {44270, false, dt(2021, 3, 15)},
        {44271.5729166667, false, dt(2021, 3, 16, 13, 45, 0)},
        {2958465.999994, false, dt(9999, 12, 31, 23, 59, 59)},
        {0, true, dt(1904, 1, 1)},
        {1462, true, dt(1908, 1, 2)},
        {42808, true, dt(2021, 3, 15)},       // 44270 - 1462
        {0.99999999, false, dt(1900, 1, 1)},  // rounds up to midnight of the next day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.serial << (c.date1904 ? " (1904)" : ""));
        auto got = serial_to_datetime(c.serial, c.date1904);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->to_text(), c.want.to_text());
    }
    for (double bad : {-1.0, 2958466.0, 1e300}) EXPECT_FALSE(serial_to_datetime(bad, false));
    EXPECT_FALSE(serial_to_datetime(2958466.0 - 1462.0, true));
}

TEST(ExcelDates, WhichFormatsShowDates) {
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47})
        EXPECT_TRUE(is_builtin_date_format(id)) << id;
    for (int id : {0, 1, 2, 9, 10, 11, 12, 13, 23, 44, 48, 49, 164})
        EXPECT_FALSE(is_builtin_date_format(id)) << id;

    const char* dates[] = {"yyyy-mm-dd",
                           "yyyy\\-mm\\-dd\\ hh:mm:ss",
                           "[$-409]d\\ mmm\\ yyyy;@",
                           "h:mm AM/PM",
                           "[h]:mm:ss",
                           "DD/MM/YYYY",
                           "[Red]d-m-y",
                           "mm:ss.0"};
    for (const char* code : dates) EXPECT_TRUE(is_date_format_code(code)) << code;
    const char* numbers[] = {"General",
                             "0.00",
                             "#,##0",
                             "0.00\" mm\"",
                             "0%",
                             "0.00E+00",
                             "\"TRUE\";\"TRUE\";\"FALSE\"",
                             "@",
                             "[Red]0.0",
                             "0\\d",
                             "_-* #,##0_-",
                             "[$$-409]#,##0.00"};
    for (const char* code : numbers) EXPECT_FALSE(is_date_format_code(code)) << code;
}

TEST(ExcelDates, IsoTexts) {
    EXPECT_EQ(parse_iso_datetime("2020-02-29")->to_text(), "2020-02-29 00:00:00");
    EXPECT_EQ(parse_iso_datetime("2021-03-16T13:45:07.250Z")->to_text(), "2021-03-16 13:45:07");
    EXPECT_EQ(parse_iso_datetime("2021-03-16 13:45:07")->to_text(), "2021-03-16 13:45:07");
    EXPECT_EQ(parse_iso_datetime("06:30:00", dt(1899, 12, 31))->to_text(), "1899-12-31 06:30:00");
    for (const char* bad : {"", "2021-02-29", "2021-13-01", "2021-3-1", "2021-03-16T25:00",
                            "x2021-03-16", "2021-03-16 13:45:07 extra"})
        EXPECT_FALSE(parse_iso_datetime(bad).has_value()) << bad;
}

TEST(XlsxCellRefs, ReferencesAndLimits) {
    std::uint32_t col = 0, row = 0;
    parse_cell_ref("A1", col, row);
    EXPECT_EQ(col, 0u);
    EXPECT_EQ(row, 0u);
    parse_cell_ref("AB12", col, row);
    EXPECT_EQ(col, 27u);
    EXPECT_EQ(row, 11u);
    parse_cell_ref("XFD1048576", col, row);
    EXPECT_EQ(col, 16383u);
    EXPECT_EQ(row, 1048575u);
    for (const char* bad :
         {"XFE1", "A1048577", "A0", "AAAAA1", "1A", "A", "", "A-1", "A1x", "A99999999999"})
        EXPECT_THROW(parse_cell_ref(bad, col, row), ReadError) << bad;
}

TEST(XlsxCellRefs, TextEscapes) {
    EXPECT_EQ(decode_xml_escapes("a_x000D__x000A_b"), "a\r\nb");
    EXPECT_EQ(decode_xml_escapes("_x00B1_"), "±");
    EXPECT_EQ(decode_xml_escapes("_x005F_x000D_"), "_x000D_");
    EXPECT_EQ(decode_xml_escapes("_xD800_ _x12_ _xZZZZ_"), "_xD800_ _x12_ _xZZZZ_");
}

}  // namespace
}  // namespace tovarin
