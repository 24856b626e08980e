#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>

#include "dataio/atomic_file.h"
#include "dataio/read_error.h"
#include "dataio/table_writers.h"

namespace tovarin {

namespace {

// Owns the workbook until it is closed, so an early error still frees it.
class Workbook {
  public:
    Workbook(const std::string& path, const std::string& tmpdir) {
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_FALSE;
        opts.tmpdir = const_cast<char*>(tmpdir.c_str());
        opts.use_zip64 = LXW_FALSE;
        wb_ = workbook_new_opt(path.c_str(), &opts);
        if (!wb_) throw WriteError("Could not create the workbook " + path);
    }
    ~Workbook() {
        if (wb_) workbook_close(wb_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() { return wb_; }
    lxw_error close() {
        lxw_workbook* wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

  private:
    lxw_workbook* wb_ = nullptr;
};

void check(lxw_error err, const std::string& what) {
    if (err != LXW_NO_ERROR) throw WriteError(what + ": " + lxw_strerror(err));
}

void write_cell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Cell& c,
                const std::string& where) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) {
        check(worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr), where);
    } else if (const auto* d = std::get_if<double>(&c)) {
        if (std::isnan(*d)) return;
        // Infinities have no cell form; they stay readable as text.
        if (std::isinf(*d))
            check(worksheet_write_string(ws, row, col, cell_text(c).c_str(), nullptr), where);
        else
            check(worksheet_write_number(ws, row, col, *d, nullptr), where);
    } else if (const auto* b = std::get_if<bool>(&c)) {
        check(worksheet_write_boolean(ws, row, col, *b ? 1 : 0, nullptr), where);
    } else if (!is_missing(c)) {
        // Text (and dates) as written: never a formula, number or link.
        check(worksheet_write_string(ws, row, col, cell_text(c).c_str(), nullptr), where);
    }
}

void write_workbook(const DoseTable& t, const std::string& path, const std::string& sheet,
                    const std::string& tmpdir) {
    if (t.columns.size() > LXW_COL_MAX)
        throw WriteError("The table has too many columns for Excel");
    if (t.rows() + 1 > LXW_ROW_MAX) throw WriteError("The table has too many rows for Excel");
    Workbook wb(path, tmpdir);
    const lxw_error name_error = workbook_validate_sheet_name(wb.get(), sheet.c_str());
    if (name_error != LXW_NO_ERROR)
        throw WriteError("Invalid worksheet name \"" + sheet + "\": " + lxw_strerror(name_error));
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheet.c_str());
    if (!ws) throw WriteError("Invalid worksheet name: " + sheet);

    lxw_format* header = workbook_add_format(wb.get());
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);

    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const std::string name = cell_text(t.columns[c].name);
        check(worksheet_write_string(ws, 0, col, name.c_str(), header), "Header " + name);
    }
    const std::size_t rows = t.rows();
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const Column& column = t.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        const std::string where = "Column " + cell_text(column.name);
        for (std::size_t r = 0; r < rows; ++r)
            write_cell(ws, static_cast<lxw_row_t>(r + 1), col, column.cell(r), where);
    }
    check(wb.close(), "Could not write " + path);
}

}  // namespace

void write_xlsx(const DoseTable& t, const std::string& path, const std::string& sheet) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (dir.empty()) dir = ".";
    write_atomically(path,
                     [&](const std::string& tmp) { write_workbook(t, tmp, sheet, dir.string()); });
}

}  // namespace tovarin
