#include "dataio/cell_grid.h"

#include <algorithm>
#include <cmath>

#include "dataio/read_error.h"

namespace tovarin {

Cell number_cell(double v) {
    // 2^63: the first double outside the int64 range.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9223372036854775808.0)
        return static_cast<std::int64_t>(v);
    return v;
}

Column column_from_cells(Cell name, std::vector<Cell> cells) {
    // A column without data rows has no kind to infer; like the CSV reader's, it is mixed.
    bool all_int = !cells.empty(), all_numeric = !cells.empty();
    for (const Cell& c : cells) {
        if (std::holds_alternative<std::int64_t>(c)) continue;
        all_int = false;
        if (!is_missing(c) && !std::holds_alternative<double>(c)) {
            all_numeric = false;
            break;
        }
    }
    Column col;
    if (all_int) {
        col.kind = ColumnKind::Integer;
        col.ints.reserve(cells.size());
        for (const Cell& c : cells) col.ints.push_back(std::get<std::int64_t>(c));
    } else if (all_numeric) {
        col.kind = ColumnKind::Real;
        col.reals.reserve(cells.size());
        for (const Cell& c : cells) {
            if (const auto* i = std::get_if<std::int64_t>(&c))
                col.reals.push_back(static_cast<double>(*i));
            else if (const auto* d = std::get_if<double>(&c))
                col.reals.push_back(*d);
            else
                col.reals.push_back(std::nan(""));
        }
    } else {
        col.kind = ColumnKind::Mixed;
        col.cells = std::move(cells);
    }
    col.name = std::move(name);
    return col;
}

void CellGrid::set(std::uint32_t row, std::uint32_t col, Cell value) {
    if (is_missing(value)) return;
    if (cells_.size() >= max_cells_)
        throw ReadError("the worksheet holds more than " + std::to_string(max_cells_) + " cells");
    cells_.push_back({row, col, std::move(value)});
}

DoseTable CellGrid::to_table() {
    DoseTable table;
    if (cells_.empty()) return table;
    const auto before = [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Worksheets list their cells in order; sort only the ones that do not.
    if (!std::is_sorted(cells_.begin(), cells_.end(), before))
        std::stable_sort(cells_.begin(), cells_.end(), before);
    std::uint32_t min_col = cells_.front().col, max_col = cells_.front().col;
    std::size_t nrows = 0;  // data rows: the rows below the header that hold a value
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        min_col = std::min(min_col, cells_[i].col);
        max_col = std::max(max_col, cells_[i].col);
        if (i > 0 && cells_[i].row != cells_[i - 1].row) ++nrows;
    }
    const std::size_t ncols = std::size_t{max_col} - min_col + 1;
    if (ncols * (nrows + 1) > max_cells_) {
        throw ReadError("the worksheet's table is too large (" + std::to_string(nrows + 1) +
                        " rows by " + std::to_string(ncols) + " columns)");
    }

    const std::uint32_t header_row = cells_.front().row;
    std::vector<Cell> names(ncols, std::string());
    std::vector<std::vector<Cell>> columns(ncols, std::vector<Cell>(nrows));
    std::size_t out_row = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        if (i > 0 && cells_[i].row != cells_[i - 1].row && cells_[i - 1].row != header_row)
            ++out_row;
        // Of several values at one position, the last one given wins.
        if (i + 1 < cells_.size() && cells_[i + 1].row == cells_[i].row &&
            cells_[i + 1].col == cells_[i].col)
            continue;
        Entry& e = cells_[i];
        const std::size_t c = e.col - min_col;
        if (e.row == header_row)
            names[c] = std::move(e.value);
        else
            columns[c][out_row] = std::move(e.value);
    }
    cells_.clear();
    for (std::size_t c = 0; c < ncols; ++c)
        table.add_column(column_from_cells(std::move(names[c]), std::move(columns[c])));
    return table;
}

}  // namespace tovarin
