#pragma once
#include <string>

#include "engine/dose_table.h"

namespace tovarin {

// First worksheet of a legacy .xls workbook, first row as header. Throws ReadError.
DoseTable read_xls(const std::string& path);

}  // namespace tovarin
