#include "dataio/xls_reader.h"

#include <freexl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <utility>

#include "dataio/cell_grid.h"
#include "dataio/compound_file.h"
#include "dataio/excel_dates.h"
#include "dataio/read_error.h"
#include "dataio/sentence_errors.h"
#include "dataio/xls_biff_cells.h"

namespace tovarin {

namespace {

// FreeXL holds the whole workbook in memory; refuse files far larger than any bioassay table.
constexpr std::uintmax_t kMaxXlsBytes = 256u << 20;

std::string freexl_failure(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "out of memory while reading the workbook";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
            return "the file is not an .xls workbook (no compound document header)";
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return "the file holds no Excel workbook";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return "the workbook's text cannot be decoded";
        case FREEXL_CRAFTED_FILE:
            return "the file is badly damaged or crafted to harm readers";
        default:
            return "the file is damaged or not an .xls workbook (error " + std::to_string(code) +
                   ")";
    }
}

class Handle {
  public:
    explicit Handle(const std::string& path) {
        const int rc = freexl_open(path.c_str(), &h_);
        if (rc != FREEXL_OK) {
            if (h_) freexl_close(h_);
            h_ = nullptr;
            throw ReadError(freexl_failure(rc) + ": " + path);
        }
    }
    ~Handle() {
        if (h_) freexl_close(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    const void* get() const { return h_; }

  private:
    const void* h_ = nullptr;
};

using Position = std::pair<std::uint32_t, std::uint32_t>;

// Cached formula results and truth values by position, read from the workbook stream.
std::map<Position, Cell> stored_cells(const std::string& path) {
    std::map<Position, Cell> out;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto stream = compound_file_stream(bytes, u"Workbook");
    if (!stream) return out;
    for (auto& c : xls_formula_and_bool_cells(*stream)) out[{c.row, c.col}] = std::move(c.value);
    return out;
}

Cell date_cell(const char* text, const DateTime& time_base) {
    if (!text) return std::monostate{};
    if (auto dt = parse_iso_datetime(text, time_base)) return *dt;
    return std::string(text);
}

DoseTable read_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) throw ReadError("File not found: " + path);
    if (fs::is_directory(path, ec)) throw ReadError(path + " is a folder, not a file.");
    const auto bytes = fs::file_size(path, ec);
    if (!ec && bytes > kMaxXlsBytes)
        throw ReadError("the file is larger than 256 MB, more than any .xls workbook holds");

    Handle xls(path);
    unsigned int info = 0;
    if (freexl_get_info(xls.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        throw ReadError("the workbook is password-protected");
    unsigned int sheets = 0;
    if (freexl_get_info(xls.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw ReadError("the workbook has no worksheet");
    unsigned int datemode = FREEXL_BIFF_DATEMODE_1900;
    freexl_get_info(xls.get(), FREEXL_BIFF_DATEMODE, &datemode);
    DateTime time_base;  // day of serial 0, on which a time-only cell falls
    if (datemode == FREEXL_BIFF_DATEMODE_1904)
        time_base = DateTime{1904, 1, 1, 0, 0, 0};
    else
        time_base = DateTime{1899, 12, 31, 0, 0, 0};

    if (freexl_select_active_worksheet(xls.get(), 0) != FREEXL_OK)
        throw ReadError("the workbook's first worksheet cannot be read");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(xls.get(), &rows, &cols) != FREEXL_OK)
        throw ReadError("the workbook's first worksheet cannot be read");

    const std::map<Position, Cell> stored = stored_cells(path);
    CellGrid grid;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            if (const auto it = stored.find({r, c}); it != stored.end()) {
                grid.set(r, c, it->second);
                continue;
            }
            FreeXL_CellValue v;
            const int rc = freexl_get_cell_value(xls.get(), r, c, &v);
            if (rc != FREEXL_OK) throw ReadError(freexl_failure(rc));
            Cell cell;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cell = static_cast<std::int64_t>(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell = number_cell(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (v.value.text_value) cell = std::string(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    cell = date_cell(v.value.text_value, time_base);
                    break;
                default:
                    break;
            }
            grid.set(r, c, std::move(cell));
        }
    }
    if (grid.size() == 0) throw ReadError("the first worksheet is empty.");
    return grid.to_table();
}

}  // namespace

DoseTable read_xls(const std::string& path) {
    return with_sentence_errors([&] { return read_file(path); });
}

}  // namespace tovarin
