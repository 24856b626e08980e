#include "engine/probit/dose_table.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "engine/probit/number_format.h"

namespace tovarin {

std::string DateTime::to_text() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return buf;
}

Column Column::integer(std::string name, std::vector<std::int64_t> values) {
    Column c;
    c.name = std::move(name);
    c.kind = ColumnKind::Integer;
    c.ints = std::move(values);
    return c;
}

Column Column::real(std::string name, std::vector<double> values) {
    Column c;
    c.name = std::move(name);
    c.kind = ColumnKind::Real;
    c.reals = std::move(values);
    return c;
}

Column Column::mixed(std::string name, std::vector<Cell> values) {
    Column c;
    c.name = std::move(name);
    c.kind = ColumnKind::Mixed;
    c.cells = std::move(values);
    return c;
}

Column Column::constant(std::string name, Cell value, std::size_t rows) {
    Column c;
    c.name = std::move(name);
    c.kind = ColumnKind::Constant;
    c.cells.push_back(std::move(value));
    c.constant_rows = rows;
    return c;
}

Column Column::texts(std::string name) {
    Column c;
    c.name = std::move(name);
    c.kind = ColumnKind::Text;
    return c;
}

void Column::add_text(std::string_view value) {
    if (value.size() > std::numeric_limits<std::uint32_t>::max() - text.size())
        throw std::length_error("a column of texts holds 4 GiB at most");
    text += value;
    text_ends.push_back(static_cast<std::uint32_t>(text.size()));
}

std::string_view Column::text_at(std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : text_ends[row - 1];
    return std::string_view(text).substr(begin, text_ends[row] - begin);
}

std::size_t Column::size() const {
    switch (kind) {
        case ColumnKind::Integer:
            return ints.size();
        case ColumnKind::Real:
            return reals.size();
        case ColumnKind::Mixed:
            return cells.size();
        case ColumnKind::Constant:
            return constant_rows;
        case ColumnKind::Text:
            return text_ends.size();
    }
    return 0;
}

Cell Column::cell(std::size_t row) const {
    switch (kind) {
        case ColumnKind::Integer:
            return ints[row];
        case ColumnKind::Real:
            if (std::isnan(reals[row])) return std::monostate{};
            return reals[row];
        case ColumnKind::Mixed:
            return cells[row];
        case ColumnKind::Constant:
            return cells.front();
        case ColumnKind::Text:
            return std::string(text_at(row));
    }
    return std::monostate{};
}

bool Column::missing(std::size_t row) const {
    switch (kind) {
        case ColumnKind::Integer:
            return false;
        case ColumnKind::Real:
            return std::isnan(reals[row]);
        case ColumnKind::Mixed:
            return is_missing(cells[row]);
        case ColumnKind::Constant:
            return is_missing(cells.front());
        case ColumnKind::Text:
            return false;
    }
    return true;
}

std::optional<std::string> Column::name_text() const {
    if (const auto* s = std::get_if<std::string>(&name)) return *s;
    return std::nullopt;
}

namespace {

// The kept among the first `rows` rows.
std::size_t kept_count(const std::vector<bool>& keep, std::size_t rows) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows; ++i) kept += keep[i] ? 1 : 0;
    return kept;
}

}  // namespace

Column Column::filtered(const std::vector<bool>& keep) const {
    Column out;
    out.name = name;
    out.kind = kind;
    if (kind == ColumnKind::Constant) {
        out.cells = cells;
        out.constant_rows = kept_count(keep, constant_rows);
        return out;
    }
    const std::size_t n = size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        switch (kind) {
            case ColumnKind::Integer:
                out.ints.push_back(ints[i]);
                break;
            case ColumnKind::Real:
                out.reals.push_back(reals[i]);
                break;
            case ColumnKind::Mixed:
                out.cells.push_back(cells[i]);
                break;
            case ColumnKind::Text:
                out.add_text(text_at(i));
                break;
            case ColumnKind::Constant:
                break;
        }
    }
    return out;
}

std::string normalize_name(const std::string& name) {
    std::size_t b = 0, e = name.size();
    while (b < e && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(name[e - 1]))) --e;
    std::string out = name.substr(b, e - b);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

std::string cell_text(const Cell& c) {
    struct V {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return repr_double(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(const DateTime& v) const { return v.to_text(); }
    };
    return std::visit(V{}, c);
}

namespace {

// normalize_name(name) == normalized, without forming the normalised copy (the fits look
// columns up by name many times).
bool normalizes_to(const std::string& name, const std::string& normalized) {
    std::size_t b = 0, e = name.size();
    while (b < e && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(name[e - 1]))) --e;
    if (e - b != normalized.size()) return false;
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        const auto ch = static_cast<unsigned char>(name[b + i]);
        if (static_cast<char>(std::tolower(ch)) != normalized[i]) return false;
    }
    return true;
}

}  // namespace

int DoseTable::find(const std::string& normalized) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto* t = std::get_if<std::string>(&columns[i].name);
        if (t && normalizes_to(*t, normalized)) return static_cast<int>(i);
    }
    return -1;
}

const Column* DoseTable::column(const std::string& normalized) const {
    int i = find(normalized);
    return i < 0 ? nullptr : &columns[i];
}

Column* DoseTable::column(const std::string& normalized) {
    int i = find(normalized);
    return i < 0 ? nullptr : &columns[i];
}

void DoseTable::add_column(Column c) {
    if (columns.empty()) row_count_ = c.size();
    columns.push_back(std::move(c));
}

DoseTable DoseTable::filtered(const std::vector<bool>& keep) const {
    DoseTable out;
    out.row_count_ = kept_count(keep, keep.size());
    for (const auto& c : columns) out.columns.push_back(c.filtered(keep));
    return out;
}

}  // namespace tovarin
