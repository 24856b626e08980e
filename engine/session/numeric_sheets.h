#pragma once
// The workbook's sheets of numbers beside the summary's text cells: "Estimates" (a row per
// treatment), "LC table" (treatment × level), "Comparisons", "Ratios" and "Observed" (each
// dose group against the fitted line). Every number is a number with its column's number
// format, so a spreadsheet computes with it; a quantity that cannot be formed is an empty
// cell. Written only when "Table: add numeric sheets" (--table-sheets numeric) is chosen.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"

namespace tovarin {

// The window's check box and the command line's option.
inline constexpr const char* NUMERIC_SHEETS_LABEL = "Table: add numeric sheets";
inline constexpr const char* NUMERIC_SHEETS_OPTION = "numeric";

struct SheetColumn {
    std::string heading;
    std::string number_format;  // Excel's code ("0.0000", "0", "General"); texts take none
};
// Empty, a number or a text.
using SheetCell = std::variant<std::monostate, double, std::string>;
struct NumericSheet {
    std::string name;
    std::vector<SheetColumn> columns;
    std::vector<std::vector<SheetCell>> rows;
};
using NumericSheets = std::vector<NumericSheet>;

// The five sheets of a held run; `combo` and `ratios` may be null (their sheets keep their
// headings only).
NumericSheets numeric_sheets(const std::map<std::string, TreatmentResult>& results,
                             const TreatmentFailures& failures, const CombinedFit* combo,
                             const RatioTable* ratios);

}  // namespace tovarin
