#include "cli/result_views.h"

#include "engine/number_format.h"

namespace tovarin {

std::vector<std::string> table_headers(const DoseTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.push_back(cell_text(c.name));
    return out;
}

TextRows table_rows(const DoseTable& t) {
    TextRows rows(t.rows());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].reserve(t.columns.size());
        // a text cell is read where it is, not copied out first
        for (const auto& c : t.columns)
            rows[r].push_back(c.kind == ColumnKind::Mixed ? cell_text(c.cells[r])
                                                          : cell_text(c.cell(r)));
    }
    return rows;
}

}  // namespace tovarin
