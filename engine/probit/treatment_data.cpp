// A treatment's own copy of its rows of the cleaned table, formed when it is read.

#include <algorithm>
#include <numeric>

#include "engine/probit/controls.h"
#include "engine/probit/probit.h"
#include "engine/probit/probit_fit.h"

namespace tovarin {

DoseTable rows_of(const DoseTable& t, const std::vector<std::size_t>& rows) {
    DoseTable out;
    out.columns.reserve(t.columns.size());
    for (const Column& c : t.columns) {
        Column k;
        k.name = c.name;
        k.kind = c.kind;
        switch (c.kind) {
            case ColumnKind::Integer:
                k.ints.reserve(rows.size());
                for (std::size_t r : rows) k.ints.push_back(c.ints[r]);
                break;
            case ColumnKind::Real:
                k.reals.reserve(rows.size());
                for (std::size_t r : rows) k.reals.push_back(c.reals[r]);
                break;
            case ColumnKind::Mixed:
                if (!rows.empty() && std::all_of(rows.begin(), rows.end(), [&](std::size_t r) {
                        return c.cells[r] == c.cells[rows.front()];
                    })) {
                    // one value in every row (the treatment's own label): held once
                    k.kind = ColumnKind::Constant;
                    k.cells.push_back(c.cells[rows.front()]);
                    k.constant_rows = rows.size();
                    break;
                }
                k.cells.reserve(rows.size());
                for (std::size_t r : rows) k.cells.push_back(c.cells[r]);
                break;
            case ColumnKind::Constant:
                k.cells = c.cells;
                k.constant_rows = rows.size();
                break;
            case ColumnKind::Text:
                for (std::size_t r : rows) k.add_text(c.text_at(r));
                break;
        }
        out.add_column(std::move(k));
    }
    return out;
}

DoseTable treatment_data(const TreatmentResult& r) {
    if (!r.cleaned) return DoseTable();
    DoseTable data = rows_of(*r.cleaned, r.rows);
    if (r.data_corrected) {
        // the dead as the controls' mortality, or the estimated one, leaves them
        const double C = r.natural_mortality ? r.natural_mortality->first : r.controls->mortality();
        std::vector<std::size_t> all(data.rows());
        std::iota(all.begin(), all.end(), std::size_t{0});
        abbott_correct(data, all, C);
    }
    return data;
}

}  // namespace tovarin
