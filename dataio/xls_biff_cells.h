#pragma once
// The cells of a legacy workbook's first worksheet that FreeXL does not report as stored:
// cached formula results (FreeXL gives such cells as empty) and truth values (FreeXL gives
// them as 1 and 0). Read from the BIFF8 records of the workbook stream.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dose_table.h"

namespace tovarin {

struct BiffCell {
    std::uint32_t row, col;
    Cell value;  // missing for an error result
};

// `workbook` is the content of the "Workbook" stream. Gives nothing for other BIFF versions,
// encrypted workbooks or records that do not fit; never reads outside `workbook`.
std::vector<BiffCell> xls_formula_and_bool_cells(std::string_view workbook);

}  // namespace tovarin
