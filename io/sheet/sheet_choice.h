#pragma once
// Which sheet of a workbook holds the table: the one named "Data" (blanks around the name
// and letter case ignored) when there is one, else the first. Shared by the .xlsx and .xls
// readers so both formats pick the same sheet.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovarin {

// True when `name`, trimmed of blanks and compared without regard to ASCII case, is "Data".
bool is_data_sheet_name(std::string_view name);

// Index into `names` (the worksheets in workbook order, chart sheets left out) of the sheet
// to read; 0 when none is named "Data". `names` must not be empty.
std::size_t choose_sheet(const std::vector<std::string>& names);

// How error texts refer to the chosen sheet: "the worksheet \"Data\"" or
// "the first worksheet (\"Notes\")".
std::string chosen_sheet_phrase(const std::string& name);

}  // namespace tovarin
