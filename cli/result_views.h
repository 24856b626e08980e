#pragma once
// The analysis results as rows of display text, in the forms the desktop program shows.

#include <string>
#include <vector>

#include "engine/combined.h"
#include "engine/dose_table.h"
#include "engine/ratios.h"

namespace tovarin {

using TextRows = std::vector<std::vector<std::string>>;

// Column names of a table, and its cells as text (whole numbers in plain digits).
std::vector<std::string> table_headers(const DoseTable& t);
TextRows table_rows(const DoseTable& t);

// The comparison table: Test, df, ChiSq, p, Decision; parallelism first.
const std::vector<std::string>& comparison_headers();
TextRows comparison_rows(const CombinedTests& tests);

// The ratio table: LCx, Reference, Target, Ratio, CI95, Method, Note. An empty table gives
// one placeholder row.
const std::vector<std::string>& ratio_headers();
TextRows ratio_rows(const RatioTable& ratios);

}  // namespace tovarin
