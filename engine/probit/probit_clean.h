#pragma once
// Cleaning of the loaded table before the per-treatment fits: normalised names, numeric
// dose / n / dead, dropped rows, log10dose and the split into treatments.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/probit/controls.h"
#include "engine/probit/dose_table.h"
#include "engine/session/provenance.h"

namespace tovarin {

struct CleanedTable {
    DoseTable table;                  // surviving rows, normalised names, reals, log10dose
    std::optional<std::string> tcol;  // treatment column's normalised name
    // treatment label -> its rows of `table`, labels in ascending character-code order
    std::vector<std::pair<std::string, std::vector<std::size_t>>> treatments;
    std::vector<ControlRow> controls;  // rows with dose 0 that pass the reading rules
    RowCounts row_counts;              // rows read and dropped, by reason
};

// Numeric values of a dose / n / dead column: text cells read as decimals with a comma as
// the decimal point; missing, unreadable and non-finite cells give NaN.
std::vector<double> numeric_values(const Column& c);

// Throws EngineError(REQUIRED_COLUMNS_MESSAGE) when dose, n or dead is missing.
CleanedTable clean_dose_table(const DoseTable& df);
// Same, taking the table over: rows are dropped in place, so a large table is not held twice.
CleanedTable clean_dose_table(DoseTable&& df);

}  // namespace tovarin
