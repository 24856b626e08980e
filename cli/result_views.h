#pragma once
// The analysis results as rows of display text, in the forms the desktop program shows.

#include <ostream>
#include <string>
#include <vector>

#include "engine/probit/dose_table.h"
#include "engine/session/result_texts.h"

namespace tovarin {

using TextRows = std::vector<std::vector<std::string>>;

// Column names of a table.
std::vector<std::string> table_headers(const DoseTable& t);

// The table as aligned plain text (write_text_table of its headers and its cells as text,
// whole numbers in plain digits), its text cells read where they are instead of copied out.
void write_table_text(std::ostream& out, const DoseTable& t);

// The comparison and ratio rows come from engine/session/result_texts.h.

}  // namespace tovarin
