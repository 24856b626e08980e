#pragma once
#include <string>

#include "engine/probit/dose_table.h"

namespace tovarin {

// The worksheet "Data" of a legacy .xls workbook (Excel 5.0 to 2003), or its first worksheet
// when it has none; first row as header. Throws ReadError (read_table_as names the file).
DoseTable read_xls(const std::string& path);

}  // namespace tovarin
