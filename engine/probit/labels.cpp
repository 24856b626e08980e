#include "engine/probit/labels.h"

#include <cmath>
#include <string>
#include <variant>

#include "engine/probit/number_format.h"

namespace tovarin {

std::optional<std::string> label_of(const Column& c, std::size_t row) {
    switch (c.kind) {
        case ColumnKind::Integer:
            return std::to_string(c.ints[row]);
        case ColumnKind::Real:
            if (std::isnan(c.reals[row])) return std::nullopt;
            return repr_double(c.reals[row]);
        case ColumnKind::Text:
            return std::string(c.text_at(row));
        case ColumnKind::Mixed:
        case ColumnKind::Constant:
            break;
    }
    const Cell& cell = c.kind == ColumnKind::Constant ? c.cells.front() : c.cells[row];
    if (is_missing(cell)) return std::nullopt;
    if (const auto* d = std::get_if<double>(&cell); d && std::isnan(*d)) return std::nullopt;
    return cell_text(cell);
}

}  // namespace tovarin
