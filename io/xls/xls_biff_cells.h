#pragma once
// The cells of one worksheet of a BIFF5/BIFF8 workbook stream, read from its cell records.

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/probit/dose_table.h"
#include "io/xls/xls_workbook.h"

namespace tovarin {

struct BiffCell {
    std::uint32_t row, col;
    Cell value;  // missing for an error value
};

// Gives `put` every cell of `sheet` up to column IV, in the order stored: numbers (dates when
// their format shows one), texts, truth values and the cached results of formulas. Blank cells
// are not given; error values are given as missing. Throws ReadError when the sheet is
// damaged; never reads outside `stream`.
void read_xls_sheet_cells(std::string_view stream, const XlsWorkbook& wb, const XlsSheet& sheet,
                          const std::function<void(BiffCell&&)>& put);

}  // namespace tovarin
