#pragma once
#include <string>

#include "engine/probit/dose_table.h"

namespace tovarin {

// Reads a comma-separated file with a header row (semicolons when the header has no comma
// but a semicolon). Throws ReadError (read_table_as names the file).
DoseTable read_csv(const std::string& path);
DoseTable read_csv_text(const std::string& bytes);

}  // namespace tovarin
