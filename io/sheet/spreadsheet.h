#pragma once
#include <string>

#include "engine/probit/dose_table.h"

namespace tovarin {

// .xls (case-insensitive) through the legacy reader, anything else as .xlsx. Throws ReadError.
DoseTable read_spreadsheet(const std::string& path);
// True when the extension is .xlsx or .xls, ignoring case.
bool is_spreadsheet_path(const std::string& path);

}  // namespace tovarin
