#pragma once
// The data table that readers produce and the engine consumes: named columns in file order.
// Numeric columns are stored as contiguous arrays so large tables stay small; only mixed
// columns keep one variant per cell.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovarin {

// A date or date-time cell (spreadsheets). Text form: "YYYY-MM-DD HH:MM:SS".
struct DateTime {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::string to_text() const;
    bool operator==(const DateTime&) const = default;
};

// One cell: missing, whole number, real, text, truth value or date.
using Cell = std::variant<std::monostate, std::int64_t, double, std::string, bool, DateTime>;

inline bool is_missing(const Cell& c) { return std::holds_alternative<std::monostate>(c); }
inline bool is_text(const Cell& c) { return std::holds_alternative<std::string>(c); }

enum class ColumnKind {
    Integer,   // whole numbers, no missing cell (`ints`)
    Real,      // reals; NaN marks a missing cell (`reals`)
    Mixed,     // anything else, one Cell per row (`cells`)
    Constant,  // one value for every row (`cells[0]`, `constant_rows` rows), never repeated
    Text       // texts, none missing, end to end in `text` (less than 4 GiB): row r ends at
               // `text_ends[r]`, so a column of a million short texts holds 4 bytes a row
               // beside its text, not a Cell (40 bytes) and often a block of its own
};

struct Column {
    Cell name;  // normally text; a spreadsheet header may hold a number or a date
    ColumnKind kind = ColumnKind::Mixed;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<Cell> cells;
    std::size_t constant_rows = 0;         // Constant only
    std::string text;                      // Text only
    std::vector<std::uint32_t> text_ends;  // Text only

    static Column integer(std::string name, std::vector<std::int64_t> values);
    static Column real(std::string name, std::vector<double> values);
    static Column mixed(std::string name, std::vector<Cell> values);
    // `rows` rows that all hold `value`, in the memory of one cell.
    static Column constant(std::string name, Cell value, std::size_t rows);
    // An empty Text column; rows are added by add_text.
    static Column texts(std::string name);

    // Text only; throws std::length_error past 4 GiB of text.
    void add_text(std::string_view value);
    std::string_view text_at(std::size_t row) const;  // Text only

    std::size_t size() const;
    Cell cell(std::size_t row) const;  // Real NaN -> missing
    bool missing(std::size_t row) const;
    // The header as text, or nothing when the header is not a text cell.
    std::optional<std::string> name_text() const;
    // Keep only the rows whose flag is true.
    Column filtered(const std::vector<bool>& keep) const;
};

// Trim surrounding white space and lower-case (ASCII) a column name.
std::string normalize_name(const std::string& name);

// Plain text form of a cell as a user sees it (preview, CSV echo). Missing gives "".
std::string cell_text(const Cell& c);

class DoseTable {
  public:
    std::vector<Column> columns;

    std::size_t rows() const { return columns.empty() ? row_count_ : columns.front().size(); }
    // Index of the first column whose normalised text name equals `normalized`, or -1.
    int find(const std::string& normalized) const;
    const Column* column(const std::string& normalized) const;
    Column* column(const std::string& normalized);
    void add_column(Column c);
    DoseTable filtered(const std::vector<bool>& keep) const;

    // Row count of a table that has no columns yet (header-less empty table stays 0).
    void set_row_count(std::size_t n) { row_count_ = n; }

  private:
    std::size_t row_count_ = 0;
};

}  // namespace tovarin
