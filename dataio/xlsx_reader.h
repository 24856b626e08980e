#pragma once
#include <string>
#include <string_view>

#include "engine/dose_table.h"

namespace tovarin {

// First worksheet of an .xlsx workbook, first row as header. Throws ReadError.
DoseTable read_xlsx(const std::string& path);
// The same from the bytes of a workbook held in memory.
DoseTable read_xlsx_bytes(std::string_view bytes);

}  // namespace tovarin
