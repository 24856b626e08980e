#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "engine/probit/dose_table.h"

namespace tovarin {

// The worksheet "Data" of an .xlsx workbook, else its first worksheet (sheet_choice.h); the
// first row that holds a value is the header. Throws ReadError (read_table_as names the file).
DoseTable read_xlsx(const std::string& path);
// The first worksheet whose name `named` accepts, read as a table (its first row the
// header); nothing when there is none, or it is the table's own or empty. Throws ReadError.
std::optional<DoseTable> read_xlsx_sheet(const std::string& path, bool (*named)(std::string_view));

// How a worksheet's rows are read: plain rows in stretches on the worker threads (the
// default), or every byte by the general scanner. Both give the same table and faults.
enum class SheetReading { PlainRows, Scanner };

// The same from the bytes of a workbook held in memory.
DoseTable read_xlsx_bytes(std::string_view bytes, SheetReading how = SheetReading::PlainRows);

}  // namespace tovarin
