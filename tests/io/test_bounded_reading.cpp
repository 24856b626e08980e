// Limits that keep a hostile or oversized file from taking the machine: what is not a
// regular file, headers wider than a sheet, shared strings repeated into gigabytes, sheets
// past the cell cap, and memory running out. Large inputs are generated here.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cmath>
#include <filesystem>
#include <fstream>

#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "io/sheet/cell_grid.h"
#include "io/xlsx/xlsx_reader.h"
#include "platform/input_file.h"
#include "platform/read_error.h"
#include "spreadsheet_test_util.h"
#include "xlsx_test_package.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

template <class F>
std::string error_of(F&& read) {
    try {
        read();
    } catch (const ReadError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(CsvLimits, RefusesWhatIsNotARegularFile) {
#ifdef _WIN32
    GTEST_SKIP() << "pipes and devices named as files are POSIX ones";
#else
    test::TempFile fifo("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.str().c_str(), 0600), 0);
    test::TempFile folder("folder.csv");
    fs::create_directory(folder.path);
    struct Case {
        std::string path, error;
    };
    const Case cases[] = {
        {fifo.str(), "Cannot read " + fifo.str() + ": it is a pipe, not a regular file."},
        {"/dev/zero", "Cannot read /dev/zero: it is a device, not a regular file."},
        {folder.str(), folder.str() + " is a folder, not a file."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_csv(c.path); }), c.error);
        // The same refusal, unchanged but for the capital, when it is named as a workbook.
        EXPECT_EQ(error_of([&] { read_xlsx(c.path); }), c.error);
    }
    fs::remove(folder.path);
#endif
}

TEST(CsvLimits, HeaderWiderThanASheetIsRefused) {
    const auto header = [](std::size_t columns) {
        std::string h = "c1";
        for (std::size_t i = 2; i <= columns; ++i) h += ",c" + std::to_string(i);
        return h + "\n";
    };
    // 16,384 columns (XFD) read; one more is refused at the header, before any data row.
    std::string widest = header(16384);
    for (int i = 0; i < 16384; ++i) widest += i ? ",1" : "1";
    const DoseTable t = read_csv_text(widest + "\n");
    EXPECT_EQ(t.columns.size(), 16384u);
    EXPECT_EQ(t.rows(), 1u);
    EXPECT_EQ(error_of([&] { read_csv_text(header(16385) + "broken row\n"); }),
              "The header has more than 16,384 columns, more than a table can hold.");
    // A header of nothing but separators is refused as well.
    EXPECT_EQ(error_of([&] { read_csv_text(std::string(1 << 20, ',')); }),
              "The header has more than 16,384 columns, more than a table can hold.");
}

// One 1 MiB shared string referred to by 300 cells: the shared table counts once, each cell
// once more, so the 256 MiB budget is passed at the 256th cell, A256.
TEST(XlsxLimits, RepeatedSharedStringsAreRefusedAtTheBudget) {
    std::string rows;
    for (int r = 1; r <= 300; ++r) {
        const std::string ref = "A" + std::to_string(r);
        rows +=
            "<row r=\"" + std::to_string(r) + "\"><c r=\"" + ref + "\" t=\"s\"><v>0</v></c></row>";
    }
    test::TempFile file("shared_bomb.xlsx");
    test::write_xlsx(file.path, {{"Data", rows}},
                     "<si><t>" + std::string(1 << 20, 'x') + "</t></si>");
    EXPECT_LT(fs::file_size(file.path), 64u * 1024);
    EXPECT_EQ(error_of([&] { read_spreadsheet(file.str()); }),
              "The worksheet holds more than 256 MB of text (at cell A256): " + file.str());
}

// The cap fits a full sheet (1,048,576 rows with the header) of eight columns and is checked
// as rows arrive: with nine columns, 932,068 rows (9 x 932,068 > 8 x 1,048,576 = 8,388,608)
// are refused when the 932,068th row comes, long before the sheet ends.
TEST(GridLimits, FullSheetOfEightColumnsFitsNineAreRefusedOnArrival) {
    {
        CellGrid grid;
        for (std::uint32_t c = 0; c < 8; ++c) grid.set(0, c, std::string("c") + char('a' + c));
        for (std::uint32_t r = 1; r < 1048576; ++r)
            for (std::uint32_t c = 0; c < 8; ++c) grid.set_number(r, c, r);
        const DoseTable t = grid.to_table();
        ASSERT_EQ(t.rows(), 1048575u);
        ASSERT_EQ(t.columns.size(), 8u);
        EXPECT_EQ(t.columns[7].kind, ColumnKind::Integer);
        EXPECT_EQ(t.columns[7].ints.back(), 1048575);
    }
    CellGrid grid;
    std::uint32_t reached = 0;
    try {
        for (std::uint32_t r = 0; r < 1048576; ++r) {
            reached = r;
            for (std::uint32_t c = 0; c < 9; ++c) grid.set_number(r, c, 1.5);
        }
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "the worksheet's table is too large (932068 rows by 9 columns)");
    }
    EXPECT_EQ(reached, 932067u);
}

// Rows that come back, and positions given twice, read as if the sheet listed them in order.
TEST(GridLimits, RowsOutOfOrderAndRepeatedPositions) {
    CellGrid grid;
    grid.set_number(2, 1, 3.5);
    grid.set(2, 0, std::string("late"));
    grid.set_number(5, 0, 7);
    grid.set(0, 0, std::string("name"));  // the header comes last
    grid.set(0, 1, std::string("dose"));
    grid.set_number(2, 1, 4.0);  // replaces 3.5
    grid.set(5, 1, true);
    const DoseTable t = grid.to_table();
    ASSERT_EQ(test::names(t), (std::vector<std::string>{"name", "dose"}));
    ASSERT_EQ(t.rows(), 2u);
    EXPECT_TRUE(test::same_cell(t.columns[0].cell(0), std::string("late")));
    EXPECT_TRUE(test::same_cell(t.columns[0].cell(1), std::int64_t{7}));
    ASSERT_EQ(t.columns[1].kind, ColumnKind::Mixed);
    EXPECT_TRUE(test::same_cell(t.columns[1].cell(0), std::int64_t{4}));
    EXPECT_TRUE(test::same_cell(t.columns[1].cell(1), true));

    // A replaced value leaves no trace in the column's kind.
    CellGrid again;
    again.set(0, 0, std::string("n"));
    again.set(1, 0, std::string("typo"));
    again.set_number(1, 0, 5);
    again.set_number(2, 0, 6);
    const DoseTable u = again.to_table();
    ASSERT_EQ(u.columns[0].kind, ColumnKind::Integer);
    EXPECT_EQ(u.columns[0].ints, (std::vector<std::int64_t>{5, 6}));
}

TEST(ReadErrors, PathsAreShownAsWritten) {
    test::TempFile file("row0.xlsx");
    test::write_xlsx(file.path, {{"Data", "<row r=\"0\"><c><v>1</v></c></row>"}});
    EXPECT_EQ(error_of([&] { read_xlsx(file.str()); }),
              "The workbook's part xl/worksheets/sheet1.xml has a row number outside the "
              "worksheet: 0");
    // A relative path at the start of a text keeps its letter case.
    const fs::path rel = "tovarin_lower_case_folder.xlsx";
    fs::create_directory(rel);
    EXPECT_EQ(error_of([&] { read_xlsx(rel.string()); }),
              "tovarin_lower_case_folder.xlsx is a folder, not a file.");
    fs::remove(rel);
}

TEST(OutOfMemory, SizesInWords) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},   {1, "1 byte"},       {1023, "1023 bytes"},
        {1536, "1.5 KB"}, {4000002, "3.8 MB"}, {5ull << 30, "5.0 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

#if defined(_WIN32)
// No address-space limit to run out of memory under.
#elif !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define TOVARIN_CAN_LIMIT_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
#define TOVARIN_CAN_LIMIT_MEMORY 1
#endif
#endif

#ifdef TOVARIN_CAN_LIMIT_MEMORY
// In a child process whose address space may grow by only `headroom` bytes, reads `path`
// and prints the error text.
void read_with_little_memory(const std::string& path, std::size_t headroom) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    try {
        read_table_as(input_kind_of(path), path);
    } catch (const ReadError& e) {
        std::fprintf(stderr, "[%s]", e.what());
        std::exit(0);
    }
    std::exit(1);
}

TEST(OutOfMemoryDeathTest, ReadersSayMemoryRanOutAndNameTheFile) {
    // 2,000,000 text cells need 80 MB as cells; the file is 4,000,002 bytes (3.8 MB).
    test::TempFile csv("many_texts.csv");
    {
        std::ofstream out(csv.path, std::ios::binary);
        out << "t\n";
        for (int i = 0; i < 2000000; ++i) out << "a\n";
    }
    ASSERT_EQ(fs::file_size(csv.path), 4000002u);
    EXPECT_EXIT(read_with_little_memory(csv.str(), 48u << 20), ::testing::ExitedWithCode(0),
                "\\[not enough memory to read " + csv.str() + " \\(3.8 MB\\)\\]");

    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    for (int r = 2; r <= 400000; ++r) rows += "<row><c t=\"s\"><v>1</v></c></row>";
    test::TempFile book("many_texts.xlsx");
    test::write_xlsx(book.path, {{"Data", rows}}, "<si><t>t</t></si><si><t>a</t></si>");
    EXPECT_EXIT(read_with_little_memory(book.str(), 8u << 20), ::testing::ExitedWithCode(0),
                "\\[not enough memory to read " + book.str() + " \\([0-9.]+ KB\\)\\]");
}
#endif

}  // namespace
}  // namespace tovarin
