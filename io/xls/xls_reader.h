#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/probit/dose_table.h"

namespace tovarin {

// The worksheet "Data" of a legacy .xls workbook (Excel 5.0 to 2003), or its first worksheet
// when it has none; first row as header. Throws ReadError (read_table_as names the file).
DoseTable read_xls(const std::string& path);
// The first worksheet whose name `named` accepts, read as a table (first row as header);
// nothing when there is none, or it is the table's own or empty. Throws ReadError.
std::optional<DoseTable> read_xls_sheet(const std::string& path, bool (*named)(std::string_view));

}  // namespace tovarin
