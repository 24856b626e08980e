#pragma once
#include <string>

#include "engine/dose_table.h"

namespace tovarin {

// CSV: header plus one line per row, minimal quoting, UTF-8 without BOM, platform line end.
std::string to_csv_text(const DoseTable& t);
void write_csv(const DoseTable& t, const std::string& path);
// XLSX: one worksheet `sheet`, formatted header; Integer columns numeric, others text.
void write_xlsx(const DoseTable& t, const std::string& path, const std::string& sheet = "Toxicity");

}  // namespace tovarin
