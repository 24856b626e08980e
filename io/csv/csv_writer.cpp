#include <cmath>

#include "engine/probit/number_format.h"
#include "io/table_writers.h"
#include "platform/atomic_file.h"

namespace tovarin {

namespace {

#ifdef _WIN32
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// Quotes a field only when it holds a comma, a double quote, CR or LF.
void append_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string field_text(const Column& col, std::size_t row) {
    switch (col.kind) {
        case ColumnKind::Integer:
            return std::to_string(col.ints[row]);
        case ColumnKind::Real:
            return std::isnan(col.reals[row]) ? "" : repr_double(col.reals[row]);
        case ColumnKind::Mixed:
            return cell_text(col.cells[row]);
        case ColumnKind::Constant:
            return cell_text(col.cells.front());
        case ColumnKind::Text:
            return std::string(col.text_at(row));
    }
    return "";
}

}  // namespace

std::string to_csv_text(const DoseTable& t) {
    std::string out;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        if (c > 0) out += ',';
        append_field(out, cell_text(t.columns[c].name));
    }
    out += kLineEnd;
    const std::size_t rows = t.rows();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < t.columns.size(); ++c) {
            if (c > 0) out += ',';
            append_field(out, field_text(t.columns[c], r));
        }
        out += kLineEnd;
    }
    return out;
}

void write_csv(const DoseTable& t, const std::string& path) {
    write_file_atomically(path, to_csv_text(t));
}

}  // namespace tovarin
