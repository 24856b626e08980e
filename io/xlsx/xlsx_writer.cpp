#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <variant>
#include <vector>

#include "io/table_writers.h"
#include "io/xlsx/xlsx_text.h"
#include "platform/atomic_file.h"
#include "platform/read_error.h"
#include "platform/run_time.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tovarin {

namespace {

// libxlsxwriter prints its failures to stderr, naming our temporary file; while it closes a
// workbook (the only step that prints short of running out of memory) its output goes nowhere
// and the failure is reported in our own words instead. With glibc the stream is swapped for
// one that needs no file descriptor, so this holds when descriptors have run out too.
#ifdef __GLIBC__
class QuietStderr {
  public:
    QuietStderr() {
        cookie_io_functions_t discard{};
        discard.write = [](void*, const char*, std::size_t size) -> ssize_t {
            return static_cast<ssize_t>(size);
        };
        quiet_ = fopencookie(nullptr, "w", discard);
        if (!quiet_) return;
        std::fflush(stderr);
        saved_ = stderr;
        stderr = quiet_;
    }
    ~QuietStderr() {
        if (!quiet_) return;
        stderr = saved_;
        std::fclose(quiet_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    FILE* quiet_ = nullptr;
    FILE* saved_ = nullptr;
};
#else
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
#ifdef _WIN32
        saved_ = _dup(2);
        const int null = _open("NUL", _O_WRONLY);
        if (saved_ >= 0 && null >= 0) _dup2(null, 2);
        if (null >= 0) _close(null);
#else
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
#endif
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
#ifdef _WIN32
        _dup2(saved_, 2);
        _close(saved_);
#else
        ::dup2(saved_, 2);
        ::close(saved_);
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};
#endif

// Closes (writes out and frees) a workbook; `err` is the system's reason for a failure.
lxw_error close_quietly(lxw_workbook* wb, int& err) {
    const int saved_errno = errno;
    QuietStderr quiet;
    errno = 0;
    const lxw_error result = workbook_close(wb);
    err = errno;
    errno = saved_errno;
    return result;
}

// Owns the workbook until it is closed, so an early error still frees it.
class Workbook {
  public:
    Workbook(const std::string& tmp, const std::string& tmpdir, const std::string& path) {
        lxw_workbook_options opts{};
        opts.constant_memory = LXW_FALSE;
        opts.tmpdir = const_cast<char*>(tmpdir.c_str());
        opts.use_zip64 = LXW_FALSE;
        wb_ = workbook_new_opt(tmp.c_str(), &opts);
        if (!wb_) throw WriteError(write_failure(path, ENOMEM));
        // the document's creation time fixed as the report's is, for reproducible files
        std::int64_t fixed = 0;
        if (source_date_epoch(fixed)) {
            lxw_doc_properties props{};
            props.created = static_cast<std::time_t>(fixed);
            workbook_set_properties(wb_, &props);
        }
    }
    ~Workbook() {
        int ignored = 0;
        if (wb_) close_quietly(wb_, ignored);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    lxw_workbook* get() { return wb_; }
    lxw_error close(int& err) {
        lxw_workbook* wb = wb_;
        wb_ = nullptr;
        return close_quietly(wb, err);
    }

  private:
    lxw_workbook* wb_ = nullptr;
};

// libxlsxwriter's reason without its closing full stop, to follow "Could not write <path>: ".
std::string reason(lxw_error err) {
    std::string text = lxw_strerror(err);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

void check(lxw_error err, const std::string& path, const std::string& where) {
    if (err != LXW_NO_ERROR)
        throw WriteError("Could not write " + path + ": " + reason(err) + " (" + where + ")");
}

// Writes `text` as a text cell that every reader gives back unchanged.
lxw_error write_text(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, std::string_view text,
                     lxw_format* format) {
    return worksheet_write_string(ws, row, col, xlsx_stored_text(text).c_str(), format);
}

void write_cell(lxw_worksheet* ws, lxw_row_t row, lxw_col_t col, const Cell& c,
                const std::string& path, const std::string& where) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) {
        check(worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr), path, where);
    } else if (const auto* d = std::get_if<double>(&c)) {
        if (std::isnan(*d)) return;
        // Infinities have no cell form; they stay readable as text.
        if (std::isinf(*d))
            check(write_text(ws, row, col, cell_text(c), nullptr), path, where);
        else
            check(worksheet_write_number(ws, row, col, *d, nullptr), path, where);
    } else if (const auto* b = std::get_if<bool>(&c)) {
        check(worksheet_write_boolean(ws, row, col, *b ? 1 : 0, nullptr), path, where);
    } else if (!is_missing(c)) {
        // Text (and dates) as written: never a formula, number or link.
        check(write_text(ws, row, col, cell_text(c), nullptr), path, where);
    }
}

// One sheet of numbers: the heading row in `header`, then each cell in its column's format.
void write_numeric_sheet(lxw_workbook* wb, const NumericSheet& sheet, lxw_format* header,
                         const std::string& path) {
    const std::string where = "sheet \"" + sheet.name + "\"";
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.name.c_str());
    if (!ws) throw WriteError("Could not write " + path + ": the " + where + " cannot be added");
    if (sheet.rows.size() + 1 > LXW_ROW_MAX)
        throw WriteError("Could not write " + path + ": the " + where +
                         " has too many rows for Excel");
    std::vector<lxw_format*> formats;
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
        const SheetColumn& column = sheet.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        check(write_text(ws, 0, col, column.heading, header), path, where);
        lxw_format* f = nullptr;
        if (!column.number_format.empty()) {
            f = workbook_add_format(wb);
            format_set_num_format(f, column.number_format.c_str());
        }
        formats.push_back(f);
        worksheet_set_column(ws, col, col, c == 0 ? 16 : 13, nullptr);
    }
    worksheet_freeze_panes(ws, 1, 0);
    lxw_row_t row = 1;
    for (const auto& cells : sheet.rows) {
        for (std::size_t c = 0; c < cells.size() && c < formats.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            if (const auto* v = std::get_if<double>(&cells[c])) {
                // infinities have no cell form; they stay readable as text
                if (std::isinf(*v))
                    check(write_text(ws, row, col, *v > 0 ? "inf" : "-inf", nullptr), path, where);
                else
                    check(worksheet_write_number(ws, row, col, *v, formats[c]), path, where);
            } else if (const auto* text = std::get_if<std::string>(&cells[c])) {
                if (!text->empty()) check(write_text(ws, row, col, *text, nullptr), path, where);
            }
        }
        ++row;
    }
}

// Writes the workbook to `tmp`; errors name the user's `path`.
void write_workbook(const DoseTable& t, const std::string& tmp, const std::string& path,
                    const std::string& sheet, const AboutRows* about, const NumericSheets* sheets) {
    const std::string cannot = "Could not write " + path + ": ";
    if (t.columns.size() > LXW_COL_MAX)
        throw WriteError(cannot + "the table has too many columns for Excel");
    if (t.rows() + 1 > LXW_ROW_MAX)
        throw WriteError(cannot + "the table has too many rows for Excel");
    const std::filesystem::path folder = std::filesystem::path(tmp).parent_path();
    const std::string tmpdir = folder.empty() ? std::string(".") : folder.string();
    Workbook wb(tmp, tmpdir, path);
    const lxw_error name_error = workbook_validate_sheet_name(wb.get(), sheet.c_str());
    if (name_error != LXW_NO_ERROR)
        throw WriteError(cannot + "invalid worksheet name \"" + sheet +
                         "\": " + reason(name_error));
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheet.c_str());
    if (!ws) throw WriteError(cannot + "invalid worksheet name \"" + sheet + "\"");

    lxw_format* header = workbook_add_format(wb.get());
    format_set_bold(header);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);

    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const std::string name = cell_text(t.columns[c].name);
        check(write_text(ws, 0, col, name, header), path, "header \"" + name + "\"");
    }
    const std::size_t rows = t.rows();
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const Column& column = t.columns[c];
        const auto col = static_cast<lxw_col_t>(c);
        const std::string where = "column \"" + cell_text(column.name) + "\"";
        for (std::size_t r = 0; r < rows; ++r)
            write_cell(ws, static_cast<lxw_row_t>(r + 1), col, column.cell(r), path, where);
    }
    if (about) {
        lxw_worksheet* info = workbook_add_worksheet(wb.get(), "About");
        if (!info) throw WriteError(cannot + "the worksheet \"About\" cannot be added");
        lxw_row_t row = 0;
        for (const auto& [label, value] : *about) {
            check(write_text(info, row, 0, label, nullptr), path, "About");
            check(write_text(info, row, 1, value, nullptr), path, "About");
            ++row;
        }
    }
    if (sheets)
        for (const NumericSheet& numbers : *sheets)
            write_numeric_sheet(wb.get(), numbers, header, path);
    int err = 0;
    const lxw_error closed = wb.close(err);
    if (closed == LXW_NO_ERROR) return;
    // These failures come from a system call, whose errno is the reason in the user's terms.
    const bool system_call =
        closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE ||
        closed == LXW_ERROR_READING_TMPFILE || closed == LXW_ERROR_ZIP_FILE_OPERATION;
    if (system_call && err != 0) throw WriteError(write_failure(path, err));
    throw WriteError(cannot + reason(closed));
}

}  // namespace

void write_xlsx(const DoseTable& t, const std::string& path, const std::string& sheet,
                const AboutRows* about, const NumericSheets* sheets) {
    write_atomically(
        path, [&](const std::string& tmp) { write_workbook(t, tmp, path, sheet, about, sheets); });
}

}  // namespace tovarin
