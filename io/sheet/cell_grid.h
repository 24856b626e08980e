#pragma once
// Cells gathered from a worksheet by position, turned into a DoseTable: the first row that
// holds a value is the header, the table spans the columns that hold values, and rows that
// hold no value at all are left out (as the CSV reader skips blank lines).
//
// Cells go straight into one typed column each as they arrive (whole numbers, reals, or
// compact slots for anything else), so a sheet costs about what its table will. Text is
// counted against a budget as it arrives; shared strings are referenced and copied only
// when the table is made, after every limit has been checked.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/probit/dose_table.h"

namespace tovarin {

// A number as tables keep it: an integral value that fits becomes a whole number.
Cell number_cell(double v);

struct GridLimits {
    // Cells in the table's rectangle (header included): a full sheet of eight columns.
    std::size_t max_cells = std::size_t{1048576} * 8;
    // Decoded text held for the table: cell texts (a shared string once per cell that
    // refers to it) and the shared string table.
    std::size_t max_text_bytes = std::size_t{256} << 20;
};

class CellGrid {
  public:
    // Breaking a limit fails with ReadError as soon as it happens.
    explicit CellGrid(GridLimits limits = {}) : limits_(limits) {}
    CellGrid(const CellGrid&) = delete;
    CellGrid& operator=(const CellGrid&) = delete;

    // Zero-based position. A later value at the same position replaces the earlier one;
    // missing values are not held.
    void set(std::uint32_t row, std::uint32_t col, Cell value);
    void set_number(std::uint32_t row, std::uint32_t col, double value);
    // `text` must outlive to_table() (a workbook's shared string).
    void set_shared_text(std::uint32_t row, std::uint32_t col, const std::string& text);

    // Text held outside the cells (a shared string table), counted against the budget.
    void count_text(std::size_t bytes);

    // Cells held (a replaced value counts once).
    std::size_t size() const { return held_; }

    // Header cells become the column names (an empty header cell gives ""); data cells
    // missing from a row are missing.
    DoseTable to_table();

  private:
    // One non-numeric value in 16 bytes: missing, whole, real, truth value, date, a shared
    // string (by address) or a text of the grid's own (by index).
    struct Slot {
        enum class Kind : std::uint8_t { Missing, Int, Real, Bool, Date, Shared, Owned };
        Kind kind = Kind::Missing;
        union {
            std::int64_t i;
            double d;
            std::uint64_t u;
            const std::string* s;
        };
        Slot() : i(0) {}
    };
    struct Builder {
        ColumnKind kind = ColumnKind::Integer;
        std::vector<std::int64_t> ints;
        std::vector<double> reals;
        std::vector<Slot> slots;
        std::size_t size() const;
        void to_real();
        void to_mixed();
    };
    struct Entry {
        std::uint32_t row, col;
        Slot value;
    };

    void put(std::uint32_t row, std::uint32_t col, const Slot& v);
    void place(std::uint32_t row, std::uint32_t col, const Slot& v);
    void place_in_column(Builder& b, std::size_t at, const Slot& v);
    static void append(Builder& b, const Slot& v);
    bool holds(std::uint32_t row, std::uint32_t col) const;
    void switch_to_entries();
    void check_rectangle() const;
    void add_text(std::size_t bytes, std::uint32_t row, std::uint32_t col);
    Cell take_cell(const Slot& v);
    Slot owned(std::string text);

    GridLimits limits_;
    std::size_t text_bytes_ = 0;
    std::size_t held_ = 0;
    std::deque<std::string> owned_;  // grows without moving the texts it holds

    // Rows arrive in order (the usual case): columns filled directly.
    bool started_ = false;
    std::uint32_t header_row_ = 0, last_row_ = 0;
    std::uint32_t min_col_ = 0, max_col_ = 0;
    std::vector<std::uint32_t> data_rows_;  // sheet row of each data row
    std::vector<Slot> header_;              // by sheet column
    std::vector<Builder> columns_;          // by sheet column

    // A row came back: every cell is listed, then sorted and replayed in order.
    bool listing_ = false;
    std::vector<Entry> entries_;
};

}  // namespace tovarin
