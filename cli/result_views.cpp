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

void write_table_text(std::ostream& out, const DoseTable& t) {
    // text cells are read where they are; any other cell is written out when it is read
    write_text_table(out, table_headers(t), t.rows(),
                     [&](std::size_t r, std::size_t c, std::string& scratch) {
                         const Column& col = t.columns[c];
                         if (col.kind == ColumnKind::Text) return col.text_at(r);
                         if (col.kind == ColumnKind::Mixed)
                             if (const auto* text = std::get_if<std::string>(&col.cells[r]))
                                 return std::string_view(*text);
                         scratch = cell_text(col.cell(r));
                         return std::string_view(scratch);
                     });
}

}  // namespace tovarin
