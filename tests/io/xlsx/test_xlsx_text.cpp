// Labels that a workbook would change: texts that look like the "_xHHHH_" escapes readers
// decode, control characters and NUL. Each is stored so that our reader, and openpyxl where it
// decodes escapes at all, give back the label unchanged.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/table_writers.h"
#include "io/xlsx/xlsx_reader.h"
#include "io/xlsx/xlsx_text.h"
#include "io/xlsx/zip_archive.h"
#include "tests/io/spreadsheet_test_util.h"
#include "tests/scratch_dir.h"

namespace tovarin {
namespace {

using namespace std::string_literals;

const struct {
    std::string label;
    std::string stored;
} kLabels[] = {
    // Unchanged: the bytes written before any escaping was ours.
    {"Malathion 5% EC", "Malathion 5% EC"},
    {"plain_x_text _x00_ _x12G4_ _x0041", "plain_x_text _x00_ _x12G4_ _x0041"},
    {"tab\tand\nnewline", "tab\tand\nnewline"},
    {"\x1b[2J", "_x001B_[2J"},
    {"\xc2\x9b\xce\xa7\xc2\xb2", "\xc2\x9b\xce\xa7\xc2\xb2"},  // C1, χ, ² are XML text
    // A text a reader would decode keeps its underscore.
    {"_x0041_", "_x005F_x0041_"},
    {"_x004a_ lower", "_x005F_x004a_ lower"},
    {"_x005F_", "_x005F_x005F_"},
    {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},  // the shared underscore too
    {"_xD800_", "_x005F_xD800_"},
    // NUL and other controls, also right after a text that would then look like an escape.
    {"a\0b"s, "a_x0000_b"},
    {"\r\x7f", "_x000D_\x7f"},
    {"_x0041\x1b", "_x005F_x0041_x001B_"},
    {"_x0041\0"s, "_x005F_x0041_x0000_"},
};

TEST(XlsxText, StoredForms) {
    for (const auto& c : kLabels) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(xlsx_stored_text(c.label), c.stored);
    }
}

DoseTable labels_table() {
    std::vector<Cell> labels, heads;
    std::vector<std::int64_t> counts;
    for (const auto& c : kLabels) {
        labels.emplace_back(c.label);
        counts.push_back(static_cast<std::int64_t>(counts.size()));
    }
    DoseTable t;
    t.add_column(Column::mixed("Treatment", std::move(labels)));
    t.add_column(Column::integer("_x0041_", std::move(counts)));
    return t;
}

TEST(XlsxText, OurReaderGivesBackEveryLabel) {
    const ScratchDir dir;
    const std::string out = (dir.path() / "labels.xlsx").string();
    write_xlsx(labels_table(), out);
    const std::string sheet = ZipArchive::open_file(out).read("xl/sharedStrings.xml");
    EXPECT_NE(sheet.find("<t>_x005F_x0041_</t>"), std::string::npos);
    const DoseTable back = read_xlsx(out);
    ASSERT_EQ(back.columns.size(), 2u);
    EXPECT_EQ(test::name_of(back.columns[1]), "_x0041_");
    ASSERT_EQ(back.rows(), std::size(kLabels));
    for (std::size_t r = 0; r < back.rows(); ++r) {
        SCOPED_TRACE(kLabels[r].stored);
        EXPECT_EQ(cell_text(back.columns[0].cell(r)), kLabels[r].label);
    }
}

std::string hex(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : s) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// openpyxl decodes no control-character escape, but it does take "_x005F_" for the underscore
// it stands for: the labels that look like escapes come back as they were.
TEST(XlsxText, OpenpyxlKeepsTheUnderscores) {
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import openpyxl' > /dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "openpyxl is not installed; the cross-reader check is skipped";
    const std::vector<std::string> labels = {"_x0041_", "_x0041_x0042_", "a_x00e9_b", "x_x1234_"};
    DoseTable t;
    t.add_column(Column::mixed("Treatment", std::vector<Cell>(labels.begin(), labels.end())));
    const ScratchDir dir;
    const std::string out = (dir.path() / "labels.xlsx").string();
    write_xlsx(t, out);
    const std::string cmd = python +
                            " -c 'import openpyxl, sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1])[\"Toxicity\"]\n"
                            "for row in ws.iter_rows(values_only=True):\n"
                            "    print(row[0].encode().hex())' '" +
                            out + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), &pclose);
    ASSERT_TRUE(pipe);
    std::string got;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) got.append(buf, n);
    std::string want = hex("Treatment") + "\n";
    for (const std::string& l : labels) want += hex(l) + "\n";
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace tovarin
