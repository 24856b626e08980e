#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/probit/dose_table.h"
#include "engine/session/numeric_sheets.h"

namespace tovarin {

// CSV: header plus one line per row, minimal quoting, UTF-8 without BOM, platform line end.
std::string to_csv_text(const DoseTable& t);
void write_csv(const DoseTable& t, const std::string& path);
// Label / value rows of a workbook's second worksheet, "About".
using AboutRows = std::vector<std::pair<std::string, std::string>>;

// XLSX: one worksheet `sheet`, formatted header; Integer columns numeric, others text. With
// `about`, a second worksheet "About" holds its rows as text, labels in column A.
// With `sheets`, each follows as a worksheet of its own: a bold heading row, then its numbers
// as number cells in their column's number format and its texts as text.
void write_xlsx(const DoseTable& t, const std::string& path, const std::string& sheet = "Toxicity",
                const AboutRows* about = nullptr, const NumericSheets* sheets = nullptr);

}  // namespace tovarin
