#include "engine/probit/probit_clean.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include "engine/glm/engine_error.h"
#include "engine/probit/decimal_text.h"
#include "engine/probit/labels.h"
#include "engine/probit/probit.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value that is not a finite number is as unusable for a fit as an unreadable cell.
double finite_or_nan(double v) { return std::isfinite(v) ? v : kNaN; }

double text_number(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    const auto v = read_decimal(text);
    return v ? finite_or_nan(*v) : kNaN;
}

// Numbers and texts read as numbers; a text column's numbers go through their text form,
// which reads back to the same value. Truth values and dates are no numbers.
double cell_number(const Cell& cell) {
    if (const auto* s = std::get_if<std::string>(&cell)) return text_number(*s);
    if (const auto* k = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*k);
    if (const auto* d = std::get_if<double>(&cell)) return finite_or_nan(*d);
    return kNaN;
}

std::string header_name(const Column& c) {
    if (auto t = c.name_text()) return normalize_name(*t);
    return normalize_name(cell_text(c.name));
}

}  // namespace

std::vector<double> log10_safe(const std::vector<double>& values) {
    std::vector<double> out(values.size());
    // each value on its own: a long column in stretches on the worker threads
    constexpr std::size_t kStretch = 1 << 14;
    const std::size_t stretches = (values.size() + kStretch - 1) / kStretch;
    auto stretch = [&](std::size_t k) {
        const std::size_t end = std::min(values.size(), (k + 1) * kStretch);
        for (std::size_t i = k * kStretch; i < end; ++i) {
            const double v = values[i];
            out[i] = v > 0 ? std::log10(v) : kNaN;
        }
    };
    if (stretches > 1) {
        for_each_index(stretches, stretch);
    } else if (stretches == 1) {
        stretch(0);
    }
    return out;
}

std::vector<double> numeric_values(const Column& c) {
    const std::size_t n = c.size();
    std::vector<double> out(n, kNaN);
    switch (c.kind) {
        case ColumnKind::Integer:
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(c.ints[i]);
            break;
        case ColumnKind::Real:
            for (std::size_t i = 0; i < n; ++i) out[i] = finite_or_nan(c.reals[i]);
            break;
        case ColumnKind::Mixed:
            for (std::size_t i = 0; i < n; ++i) out[i] = cell_number(c.cells[i]);
            break;
        case ColumnKind::Constant:
            std::fill(out.begin(), out.end(), cell_number(c.cells.front()));
            break;
        case ColumnKind::Text:
            for (std::size_t i = 0; i < n; ++i) out[i] = cell_number(c.cell(i));
            break;
    }
    return out;
}

namespace {

// Keeps the flagged rows of a column the caller owns, moving cells instead of copying them.
template <class V>
void compact(V& v, const std::vector<bool>& keep) {
    std::size_t j = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!keep[i]) continue;
        if (i != j) v[j] = std::move(v[i]);
        ++j;
    }
    const bool mostly_dropped = j < v.size() / 2;
    v.resize(j);
    if (mostly_dropped) v.shrink_to_fit();
}

void compact(Column& c, const std::vector<bool>& keep) {
    switch (c.kind) {
        case ColumnKind::Integer:
            compact(c.ints, keep);
            break;
        case ColumnKind::Real:
            compact(c.reals, keep);
            break;
        case ColumnKind::Mixed:
            compact(c.cells, keep);
            break;
        case ColumnKind::Constant:
            c.constant_rows = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));
            break;
        case ColumnKind::Text:
            c = c.filtered(keep);
            break;
    }
}

// The numeric values of a column the caller owns, its own storage given up on the way so a
// large table does not hold a column twice.
std::vector<double> take_numeric_values(Column& c) {
    std::vector<double> out;
    if (c.kind == ColumnKind::Real) {
        out = std::move(c.reals);
        for (double& v : out) v = finite_or_nan(v);
    } else {
        out = numeric_values(c);
    }
    c = Column();
    return out;
}

// The rows of each treatment label, labels in order and each one's rows in table order; rows
// without a label belong to none. Rows of one treatment usually follow each other, so labels
// are compared run by run (stretches of the table on the worker threads) and each treatment's
// row list is made at its final size.
void group_rows(const Column& tc, std::size_t rows,
                std::vector<std::pair<std::string, std::vector<std::size_t>>>& out) {
    struct Run {
        std::size_t first, end;
        std::optional<std::string> label;
    };
    constexpr std::size_t kStretch = 1 << 13;
    const std::size_t stretches = (rows + kStretch - 1) / kStretch;
    std::vector<std::vector<Run>> runs(stretches);
    auto find_runs = [&](std::size_t k) {
        std::vector<Run>& found = runs[k];
        for (std::size_t r = k * kStretch; r < std::min(rows, (k + 1) * kStretch); ++r) {
            // a text cell equal to the run's label continues it without a copy
            if (!found.empty() && found.back().label && tc.kind == ColumnKind::Mixed) {
                const auto* text = std::get_if<std::string>(&tc.cells[r]);
                if (text && *text == *found.back().label) {
                    found.back().end = r + 1;
                    continue;
                }
            }
            auto label = label_of(tc, r);
            if (!found.empty() && found.back().label == label) {
                found.back().end = r + 1;
                continue;
            }
            found.push_back({r, r + 1, std::move(label)});
        }
    };
    if (stretches > 1) {
        for_each_index(stretches, find_runs);
    } else if (stretches == 1) {
        find_runs(0);
    }
    // each run's treatment, and the treatments' sizes
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // a run without a label
    std::map<std::string, std::size_t> group_of;
    std::vector<std::size_t> sizes, group;
    for (const auto& found : runs) {
        for (const Run& run : found) {
            std::size_t g = kNone;
            if (run.label) {
                const auto [it, fresh] = group_of.try_emplace(*run.label, sizes.size());
                if (fresh) sizes.push_back(0);
                g = it->second;
                sizes[g] += run.end - run.first;
            }
            group.push_back(g);
        }
    }
    std::vector<std::vector<std::size_t>> members(sizes.size());
    for (std::size_t g = 0; g < sizes.size(); ++g) members[g].reserve(sizes[g]);
    std::size_t at = 0;
    for (const auto& found : runs) {
        for (const Run& run : found) {
            const std::size_t g = group[at++];
            if (g == kNone) continue;
            for (std::size_t r = run.first; r < run.end; ++r) members[g].push_back(r);
        }
    }
    out.reserve(out.size() + group_of.size());
    for (auto& [label, g] : group_of) out.emplace_back(label, std::move(members[g]));
}

// Steps 1 to 7 on a table whose columns may be taken over (`owned`) or must be copied.
CleanedTable clean(const DoseTable& df, DoseTable* owned) {
    CleanedTable out;
    std::vector<std::string> names;
    names.reserve(df.columns.size());
    for (const auto& c : df.columns) names.push_back(header_name(c));
    auto index_of = [&](const std::string& name) -> int {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    };

    for (const char* candidate : {"treatment", "group", "trat", "trt"}) {
        if (index_of(candidate) >= 0) {
            out.tcol = candidate;
            break;
        }
    }
    const int i_dose = index_of("dose"), i_n = index_of("n"), i_dead = index_of("dead");
    if (i_dose < 0 || i_n < 0 || i_dead < 0) throw EngineError(REQUIRED_COLUMNS_MESSAGE);

    const std::size_t rows = df.rows();
    for (const auto& c : df.columns)
        if (c.size() != rows)
            throw EngineError("The table is malformed: its columns hold different numbers of rows");
    std::vector<bool> keep(rows);
    auto values_of = [&](int i) {
        return owned ? take_numeric_values(owned->columns[i]) : numeric_values(df.columns[i]);
    };
    std::vector<double> dose = values_of(i_dose);
    std::vector<double> n = values_of(i_n);
    std::vector<double> dead = values_of(i_dead);
    std::vector<double> log_dose = log10_safe(dose);
    for (std::size_t r = 0; r < rows; ++r) {
        // NaN fails every comparison, so unreadable cells drop out here too
        keep[r] = n[r] > 0 && dead[r] >= 0 && dead[r] <= n[r] && !std::isnan(dose[r]) &&
                  !std::isnan(log_dose[r]);
    }
    out.row_counts = count_rows(dose, n, dead);
    out.controls =
        control_rows(dose, n, dead, out.tcol ? &df.columns[index_of(*out.tcol)] : nullptr);
    // most tables keep every row: nothing to move then
    const bool all_kept = std::find(keep.begin(), keep.end(), false) == keep.end();
    if (!all_kept)
        for (auto* v : {&dose, &n, &dead, &log_dose}) compact(*v, keep);

    DoseTable& t = out.table;
    const std::size_t ncols = df.columns.size();
    for (std::size_t j = 0; j < ncols; ++j) {
        const int jj = static_cast<int>(j);
        if (jj == i_dose) {
            t.add_column(Column::real(names[j], std::move(dose)));
        } else if (jj == i_n) {
            t.add_column(Column::real(names[j], std::move(n)));
        } else if (jj == i_dead) {
            t.add_column(Column::real(names[j], std::move(dead)));
        } else if (owned) {
            Column c = std::move(owned->columns[j]);
            if (!all_kept) compact(c, keep);
            c.name = names[j];
            t.add_column(std::move(c));
        } else {
            Column c = df.columns[j].filtered(keep);
            c.name = names[j];
            t.add_column(std::move(c));
        }
    }
    if (owned) owned->columns.clear();
    Column log_col = Column::real("log10dose", std::move(log_dose));
    if (Column* existing = t.column("log10dose"))
        *existing = std::move(log_col);
    else
        t.add_column(std::move(log_col));

    const std::size_t left = t.rows();
    const Column* tc_constant = out.tcol ? t.column(*out.tcol) : nullptr;
    if (tc_constant && tc_constant->kind != ColumnKind::Constant) tc_constant = nullptr;
    if (tc_constant) {
        // one label for every row: one treatment of all rows, or none when it is missing
        if (auto label = left > 0 ? label_of(*tc_constant, 0) : std::nullopt) {
            std::vector<std::size_t> all(left);
            for (std::size_t r = 0; r < left; ++r) all[r] = r;
            out.treatments.emplace_back(std::move(*label), std::move(all));
        }
    } else if (out.tcol) {
        group_rows(*t.column(*out.tcol), left, out.treatments);
    } else if (left > 0) {
        std::vector<std::size_t> all(left);
        for (std::size_t r = 0; r < left; ++r) all[r] = r;
        out.treatments.emplace_back("Treatment 1", std::move(all));
    }
    return out;
}

}  // namespace

CleanedTable clean_dose_table(const DoseTable& df) { return clean(df, nullptr); }

CleanedTable clean_dose_table(DoseTable&& df) {
    DoseTable owned = std::move(df);
    return clean(owned, &owned);
}

}  // namespace tovarin
