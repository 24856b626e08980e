// The table of formats: which reader a name goes to in each open command, which writer a
// --table name gets, and the dialogs' filters built from the rows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/formats.h"
#include "platform/read_error.h"
#include "tests/io/spreadsheet_test_util.h"

using namespace tovarin;
using tovarin::test::fixture;

namespace {

// "read" when `path` reads as a file of `kind`, else the reader's refusal.
std::string format_read(const InputKind& kind, const std::string& path) {
    try {
        (void)read_table_as(kind, path);
        return "read";
    } catch (const ReadError& e) {
        return e.what();
    }
}

}  // namespace

TEST(Formats, NamesGoToTheirKindByExtensionInAnyLetterCase) {
    struct Case {
        const char* path;
        const InputKind* kind;  // the command line's choice
        bool droppable;         // a known extension: the window takes it when dropped
    };
    const Case cases[] = {
        {"a/table.csv", &kCsvInput, true},     {"T.CSV", &kCsvInput, true},
        {"a/b/Data.XLSX", &kExcelInput, true}, {"old.Xls", &kExcelInput, true},
        {"notes.txt", &kCsvInput, false},      {"xlsx", &kCsvInput, false},
        {"book.xlsx.bak", &kCsvInput, false},  {"", &kCsvInput, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(&input_kind_of(c.path), c.kind);
        EXPECT_EQ(input_format_of(c.path) != nullptr, c.droppable);
        EXPECT_EQ(is_spreadsheet_path(c.path), c.kind == &kExcelInput);
    }
}

// An open command reads with its own kind's readers: a name of another kind goes to the
// kind's first reader, which says what it found.
TEST(Formats, AnOpenCommandReadsWithItsKindWhateverTheName) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tovarin_formats";
    std::filesystem::create_directories(dir);
    const std::string legacy_named_csv = (dir / "budworm.csv").string();
    std::filesystem::copy_file(fixture("lo_budworm.xls"), legacy_named_csv,
                               std::filesystem::copy_options::overwrite_existing);
    const std::string text_named_xls = (dir / "budworm.XLS").string();
    std::filesystem::copy_file(fixture("lo_budworm.csv"), text_named_xls,
                               std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(format_read(kExcelInput, fixture("lo_budworm.xls")), "read");
    EXPECT_EQ(format_read(kCsvInput, fixture("lo_budworm.csv")), "read");
    // the .xlsx reader, not the CSV one, refuses a legacy workbook named .csv, naming the file
    EXPECT_EQ(format_read(kExcelInput, legacy_named_csv),
              "The file is not an .xlsx workbook: it is a legacy .xls workbook or an encrypted "
              "one: " +
                  legacy_named_csv);
    // a CSV named .XLS reads as CSV through "Open CSV..."
    EXPECT_EQ(format_read(kCsvInput, text_named_xls), "read");
    std::filesystem::remove_all(dir);
}

TEST(Formats, DialogTextsAndFailurePrefixes) {
    EXPECT_EQ(filter_patterns(kCsvInput), "*.csv");
    EXPECT_EQ(filter_patterns(kExcelInput), "*.xlsx;*.xls");
    EXPECT_EQ(load_failure_prefix(kCsvInput), "Could not load CSV: ");
    EXPECT_EQ(load_failure_prefix(kExcelInput), "Could not load Excel: ");
}

TEST(Formats, TableOutputIsAWorkbookOnlyForXlsx) {
    struct Case {
        const char* path;
        std::string_view extension;
    };
    const Case cases[] = {
        {"out.xlsx", ".xlsx"}, {"OUT.XLSX", ".xlsx"}, {".xlsx", ".xlsx"},     {"out.csv", ".csv"},
        {"out.txt", ".csv"},   {"out", ".csv"},       {"x.xlsx.tmp", ".csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ExportFormat& f = export_format_of(c.path);
        EXPECT_EQ(f.extension, c.extension);
        // only the workbook has room for the provenance
        EXPECT_EQ(f.keeps_provenance, c.extension == ".xlsx");
    }
}
