#pragma once
#include "engine/probit/dose_table.h"

namespace tovarin {

// The loader's column additions: `treatment` ("Treatment 1") and `replicate` ("") at the end
// when no column's trimmed lower-case name is that. Throws ReadError with a clear text when a
// column name is not text (the table is left as it was given).
void add_default_columns(DoseTable& df);

}  // namespace tovarin
