#pragma once
// Cells gathered from a worksheet by position, turned into a DoseTable: the first row that
// holds a value is the header, the table spans the columns that hold values, and rows that
// hold no value at all are left out (as the CSV reader skips blank lines).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dose_table.h"

namespace tovarin {

// A number as tables keep it: an integral value that fits becomes a whole number.
Cell number_cell(double v);

// The column kind from its cells: all whole numbers -> Integer; numbers with gaps or reals
// -> Real; anything else (text, truth values, dates) -> Mixed with the cells as given, and
// so is a column without cells.
Column column_from_cells(Cell name, std::vector<Cell> cells);

class CellGrid {
  public:
    // More than `max_cells` cells (held or in the table's rectangle) fail with ReadError.
    explicit CellGrid(std::size_t max_cells = 5'000'000) : max_cells_(max_cells) {}

    // Zero-based position. A later value at the same position replaces the earlier one;
    // missing values are not held.
    void set(std::uint32_t row, std::uint32_t col, Cell value);
    std::size_t size() const { return cells_.size(); }

    // Header cells become the column names (an empty header cell gives ""); data cells
    // missing from a row are missing.
    DoseTable to_table();

  private:
    struct Entry {
        std::uint32_t row, col;
        Cell value;
    };
    std::vector<Entry> cells_;
    std::size_t max_cells_;
};

}  // namespace tovarin
