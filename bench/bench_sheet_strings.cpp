// Writes one table of ROWS rows (treatment labels, dose, n, dead) three ways, for timing the
// workbook reader against the CSV reader on the same table: DIR/table.csv, DIR/shared.xlsx
// (labels in the shared string table, as libxlsxwriter and most spreadsheet programs write
// them) and DIR/inline.xlsx (labels written into each cell as inline strings, as libxlsxwriter
// does in its constant-memory mode and openpyxl always does).
//
//   bench_sheet_strings DIR ROWS

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Row {
    std::string treatment;
    double dose;
    int n, dead;
};

// Ten treatments, ten doses doubling from 0.25, 20 insects, deaths rising with the dose.
Row row(std::size_t i) {
    const std::size_t k = i % 10;
    const int dead = static_cast<int>(k * 2 + (i / 10) % 3);
    return {"Strain " + std::to_string(1 + (i / 10) % 10), 0.25 * static_cast<double>(1u << k), 20,
            dead > 20 ? 20 : dead};
}

bool write_workbook(const std::string& path, std::size_t rows, bool inline_strings) {
    lxw_workbook_options options = {};
    options.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) return false;
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    const char* head[] = {"treatment", "dose", "n", "dead"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(ws, 0, c, head[c], nullptr);
    for (std::size_t i = 0; i < rows; ++i) {
        const Row r = row(i);
        const auto at = static_cast<lxw_row_t>(i + 1);
        worksheet_write_string(ws, at, 0, r.treatment.c_str(), nullptr);
        worksheet_write_number(ws, at, 1, r.dose, nullptr);
        worksheet_write_number(ws, at, 2, r.n, nullptr);
        worksheet_write_number(ws, at, 3, r.dead, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIR ROWS\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::size_t rows = std::strtoull(argv[2], nullptr, 10);
    std::ofstream csv(dir + "/table.csv", std::ios::binary);
    csv << "treatment,dose,n,dead\n";
    for (std::size_t i = 0; i < rows; ++i) {
        const Row r = row(i);
        char line[80];
        const int len = std::snprintf(line, sizeof line, "%s,%g,%d,%d\n", r.treatment.c_str(),
                                      r.dose, r.n, r.dead);
        csv.write(line, len);
    }
    csv.close();
    if (!csv || !write_workbook(dir + "/shared.xlsx", rows, false) ||
        !write_workbook(dir + "/inline.xlsx", rows, true)) {
        std::fprintf(stderr, "cannot write the tables in %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
