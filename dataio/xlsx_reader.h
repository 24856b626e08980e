#pragma once
#include <string>

#include "engine/dose_table.h"

namespace tovarin {

// First worksheet of an .xlsx workbook, first row as header. Throws ReadError.
DoseTable read_xlsx(const std::string& path);

}  // namespace tovarin
