#include "io/sheet/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/read_error.h"

namespace tovarin {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// 2^63: the first double outside the int64 range.
bool is_whole(double v) {
    return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9223372036854775808.0;
}

std::uint64_t pack_date(const DateTime& t) {
    return (std::uint64_t{static_cast<std::uint32_t>(t.year)} << 32) |
           (std::uint64_t(t.month & 0xF) << 26) | (std::uint64_t(t.day & 0x1F) << 21) |
           (std::uint64_t(t.hour & 0x1F) << 16) | (std::uint64_t(t.minute & 0x3F) << 10) |
           (std::uint64_t(t.second & 0x3F) << 4);
}

DateTime unpack_date(std::uint64_t u) {
    DateTime t;
    t.year = static_cast<std::int32_t>(static_cast<std::uint32_t>(u >> 32));
    t.month = static_cast<int>((u >> 26) & 0xF);
    t.day = static_cast<int>((u >> 21) & 0x1F);
    t.hour = static_cast<int>((u >> 16) & 0x1F);
    t.minute = static_cast<int>((u >> 10) & 0x3F);
    t.second = static_cast<int>((u >> 4) & 0x3F);
    return t;
}

std::string cell_ref(std::uint32_t col, std::uint32_t row) {
    std::string s;
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s + std::to_string(std::uint64_t{row} + 1);
}

}  // namespace

Cell number_cell(double v) {
    if (is_whole(v)) return static_cast<std::int64_t>(v);
    return v;
}

// ---- a column as it fills: whole numbers until a gap or a real, reals until a value that is
// not a number, then slots.

std::size_t CellGrid::Builder::size() const {
    switch (kind) {
        case ColumnKind::Integer:
            return ints.size();
        case ColumnKind::Real:
            return reals.size();
        case ColumnKind::Mixed:
        case ColumnKind::Constant:  // never built from cells
        case ColumnKind::Text:
            break;
    }
    return slots.size();
}

// Whole numbers in a sheet come from doubles, so they convert back exactly.
void CellGrid::Builder::to_real() {
    reals.reserve(std::max(ints.capacity(), ints.size() + 1));
    for (std::int64_t v : ints) reals.push_back(static_cast<double>(v));
    std::vector<std::int64_t>().swap(ints);
    kind = ColumnKind::Real;
}

void CellGrid::Builder::to_mixed() {
    const std::size_t n = size();
    slots.reserve(std::max<std::size_t>(n + 1, 16));
    if (kind == ColumnKind::Integer) {
        for (std::int64_t v : ints) {
            Slot s;
            s.kind = Slot::Kind::Int;
            s.i = v;
            slots.push_back(s);
        }
        std::vector<std::int64_t>().swap(ints);
    } else if (kind == ColumnKind::Real) {
        for (double v : reals) {
            Slot s;
            if (std::isnan(v)) {
                s.kind = Slot::Kind::Missing;
            } else if (is_whole(v)) {
                s.kind = Slot::Kind::Int;
                s.i = static_cast<std::int64_t>(v);
            } else {
                s.kind = Slot::Kind::Real;
                s.d = v;
            }
            slots.push_back(s);
        }
        std::vector<double>().swap(reals);
    }
    kind = ColumnKind::Mixed;
}

void CellGrid::append(Builder& b, const Slot& v) {
    if (v.kind == Slot::Kind::Int && b.kind == ColumnKind::Integer) {
        b.ints.push_back(v.i);
        return;
    }
    if (v.kind == Slot::Kind::Int || v.kind == Slot::Kind::Real) {
        if (b.kind == ColumnKind::Integer) b.to_real();
        if (b.kind == ColumnKind::Real) {
            b.reals.push_back(v.kind == Slot::Kind::Int ? static_cast<double>(v.i) : v.d);
            return;
        }
    } else if (b.kind != ColumnKind::Mixed) {
        b.to_mixed();
    }
    b.slots.push_back(v);
}

void CellGrid::place_in_column(Builder& b, std::size_t at, const Slot& v) {
    if (b.size() < at) {  // rows above that hold nothing in this column
        if (b.kind == ColumnKind::Integer) b.to_real();
        if (b.kind == ColumnKind::Real)
            b.reals.resize(at, kNan);
        else
            b.slots.resize(at);
    }
    append(b, v);
    ++held_;
}

bool CellGrid::holds(std::uint32_t row, std::uint32_t col) const {
    if (row != last_row_) return false;
    if (row == header_row_) return col < header_.size() && header_[col].kind != Slot::Kind::Missing;
    return col < columns_.size() && columns_[col].size() == data_rows_.size();
}

void CellGrid::check_rectangle() const {
    const std::size_t cols = std::size_t{max_col_} - min_col_ + 1;
    const std::size_t rows = data_rows_.size() + 1;
    if (cols * rows > limits_.max_cells) {
        throw ReadError("the worksheet's table is too large (" + std::to_string(rows) +
                        " rows by " + std::to_string(cols) + " columns)");
    }
}

void CellGrid::place(std::uint32_t row, std::uint32_t col, const Slot& v) {
    if (!started_) {
        started_ = true;
        header_row_ = last_row_ = row;
        min_col_ = max_col_ = col;
    } else if (col < min_col_ || col > max_col_) {
        min_col_ = std::min(min_col_, col);
        max_col_ = std::max(max_col_, col);
        check_rectangle();
    }
    if (row != last_row_) {
        last_row_ = row;
        data_rows_.push_back(row);
        check_rectangle();
    }
    if (row == header_row_) {
        if (header_.size() <= col) header_.resize(std::size_t{col} + 1);
        if (header_[col].kind == Slot::Kind::Missing) ++held_;
        header_[col] = v;
        return;
    }
    if (columns_.size() <= col) columns_.resize(std::size_t{col} + 1);
    place_in_column(columns_[col], data_rows_.size() - 1, v);
}

void CellGrid::switch_to_entries() {
    listing_ = true;
    entries_.reserve(held_ + 1);
    for (std::uint32_t c = 0; c < header_.size(); ++c)
        if (header_[c].kind != Slot::Kind::Missing)
            entries_.push_back({header_row_, c, header_[c]});
    for (std::uint32_t c = 0; c < columns_.size(); ++c) {
        Builder& b = columns_[c];
        if (b.kind != ColumnKind::Mixed) b.to_mixed();
        for (std::size_t k = 0; k < b.slots.size(); ++k)
            if (b.slots[k].kind != Slot::Kind::Missing)
                entries_.push_back({data_rows_[k], c, b.slots[k]});
    }
    std::vector<Builder>().swap(columns_);
    std::vector<Slot>().swap(header_);
    std::vector<std::uint32_t>().swap(data_rows_);
    started_ = false;
    held_ = entries_.size();
}

void CellGrid::put(std::uint32_t row, std::uint32_t col, const Slot& v) {
    if (v.kind == Slot::Kind::Missing) return;
    // A row that comes back, or a position given again, is listed and sorted out at the end.
    if (!listing_ && started_ && (row < last_row_ || holds(row, col))) switch_to_entries();
    if (listing_) {
        if (entries_.size() >= limits_.max_cells) {
            throw ReadError("the worksheet holds more than " + std::to_string(limits_.max_cells) +
                            " cells");
        }
        entries_.push_back({row, col, v});
        held_ = entries_.size();
        return;
    }
    place(row, col, v);
}

void CellGrid::add_text(std::size_t bytes, std::uint32_t row, std::uint32_t col) {
    text_bytes_ += bytes;
    if (text_bytes_ > limits_.max_text_bytes) {
        throw ReadError("the worksheet holds more than " +
                        std::to_string(limits_.max_text_bytes >> 20) + " MB of text (at cell " +
                        cell_ref(col, row) + ")");
    }
}

void CellGrid::count_text(std::size_t bytes) {
    text_bytes_ += bytes;
    if (text_bytes_ > limits_.max_text_bytes) {
        throw ReadError("the workbook holds more than " +
                        std::to_string(limits_.max_text_bytes >> 20) + " MB of text");
    }
}

CellGrid::Slot CellGrid::owned(std::string text) {
    Slot s;
    s.kind = Slot::Kind::Owned;
    s.u = owned_.size();
    owned_.push_back(std::move(text));
    return s;
}

void CellGrid::set(std::uint32_t row, std::uint32_t col, Cell value) {
    Slot s;
    switch (value.index()) {
        case 0:
            return;
        case 1:
            s.kind = Slot::Kind::Int;
            s.i = std::get<std::int64_t>(value);
            break;
        case 2:
            s.kind = Slot::Kind::Real;
            s.d = std::get<double>(value);
            break;
        case 3: {
            std::string& text = std::get<std::string>(value);
            add_text(text.size(), row, col);
            s = owned(std::move(text));
            break;
        }
        case 4:
            s.kind = Slot::Kind::Bool;
            s.u = std::get<bool>(value) ? 1 : 0;
            break;
        default:
            s.kind = Slot::Kind::Date;
            s.u = pack_date(std::get<DateTime>(value));
            break;
    }
    put(row, col, s);
}

void CellGrid::set_number(std::uint32_t row, std::uint32_t col, double value) {
    Slot s;
    if (is_whole(value)) {
        s.kind = Slot::Kind::Int;
        s.i = static_cast<std::int64_t>(value);
    } else {
        s.kind = Slot::Kind::Real;
        s.d = value;
    }
    put(row, col, s);
}

void CellGrid::set_shared_text(std::uint32_t row, std::uint32_t col, const std::string& text) {
    add_text(text.size(), row, col);
    Slot s;
    s.kind = Slot::Kind::Shared;
    s.s = &text;
    put(row, col, s);
}

Cell CellGrid::take_cell(const Slot& v) {
    switch (v.kind) {
        case Slot::Kind::Missing:
            break;
        case Slot::Kind::Int:
            return v.i;
        case Slot::Kind::Real:
            return v.d;
        case Slot::Kind::Bool:
            return v.u != 0;
        case Slot::Kind::Date:
            return unpack_date(v.u);
        case Slot::Kind::Shared:
            return *v.s;
        case Slot::Kind::Owned:
            return std::move(owned_[v.u]);
    }
    return std::monostate{};
}

DoseTable CellGrid::to_table() {
    if (listing_) {
        // Rows in sheet order, each row's cells by column; of several values at one position
        // the last one given stays last, so it wins when replayed.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        listing_ = false;
        held_ = 0;
        std::vector<Entry> entries = std::move(entries_);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (i + 1 < entries.size() && entries[i + 1].row == e.row &&
                entries[i + 1].col == e.col)
                continue;
            place(e.row, e.col, e.value);
        }
    }
    DoseTable table;
    if (!started_) return table;
    const std::size_t nrows = data_rows_.size();
    for (std::size_t c = min_col_; c <= max_col_; ++c) {
        Column col;
        col.name = c < header_.size() && header_[c].kind != Slot::Kind::Missing
                       ? take_cell(header_[c])
                       : Cell{std::string()};
        if (nrows == 0) {
            col.kind = ColumnKind::Mixed;  // no data rows: no kind to infer
        } else if (c >= columns_.size() || columns_[c].size() == 0) {
            col.kind = ColumnKind::Real;
            col.reals.assign(nrows, kNan);
        } else {
            Builder& b = columns_[c];
            if (b.size() < nrows) {
                if (b.kind == ColumnKind::Integer) b.to_real();
                if (b.kind == ColumnKind::Real)
                    b.reals.resize(nrows, kNan);
                else
                    b.slots.resize(nrows);
            }
            col.kind = b.kind;
            if (b.kind == ColumnKind::Integer) {
                col.ints = std::move(b.ints);
            } else if (b.kind == ColumnKind::Real) {
                col.reals = std::move(b.reals);
            } else {
                col.cells.reserve(nrows);
                for (const Slot& s : b.slots) col.cells.push_back(take_cell(s));
                std::vector<Slot>().swap(b.slots);
            }
        }
        table.add_column(std::move(col));
    }
    std::vector<Builder>().swap(columns_);
    std::deque<std::string>().swap(owned_);
    started_ = false;
    held_ = 0;
    return table;
}

}  // namespace tovarin
