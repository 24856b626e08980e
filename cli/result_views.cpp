#include "cli/result_views.h"

#include <string_view>

#include "cli/text_table.h"
#include "engine/probit/number_format.h"

namespace tovarin {

std::vector<std::string> table_headers(const DoseTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.push_back(cell_text(c.name));
    return out;
}

std::string table_text(const DoseTable& t) {
    // cells that are not text are written out once, column by column
    std::vector<std::vector<std::string>> written(t.columns.size());
    const std::size_t rows = t.rows();
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const Column& col = t.columns[c];
        bool all_text = col.kind == ColumnKind::Mixed;
        for (std::size_t r = 0; all_text && r < rows; ++r) all_text = is_text(col.cells[r]);
        if (all_text) continue;
        written[c].reserve(rows);
        for (std::size_t r = 0; r < rows; ++r)
            written[c].push_back(col.kind == ColumnKind::Mixed ? cell_text(col.cells[r])
                                                               : cell_text(col.cell(r)));
    }
    return render_text_table(table_headers(t), rows, [&](std::size_t r, std::size_t c) {
        if (!written[c].empty()) return std::string_view(written[c][r]);
        return std::string_view(std::get<std::string>(t.columns[c].cells[r]));
    });
}

}  // namespace tovarin
