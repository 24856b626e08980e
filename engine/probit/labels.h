#pragma once
// Text form of treatment and replicate values.

#include <optional>
#include <string>

#include "engine/probit/dose_table.h"

namespace tovarin {

// Label of row `row` of column `c`: text unchanged, whole-number column in plain digits,
// real column in the shortest round-trip form with ".0" on whole values, true/false as
// "True"/"False", dates as DateTime::to_text(). A missing value gives nothing.
std::optional<std::string> label_of(const Column& c, std::size_t row);

}  // namespace tovarin
