#pragma once
// Helpers shared by the spreadsheet tests: fixture paths and cell comparisons.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/probit/dose_table.h"

namespace tovarin::test {

inline std::string fixture(const std::string& name) {
    return std::string(TOVARIN_SOURCE_DIR) + "/tests/io/fixtures/" + name;
}

inline DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime{y, mo, d, h, mi, s};
}

inline std::string name_of(const Column& c) { return c.name_text().value_or("<not text>"); }

// Column names as text, in order.
inline std::vector<std::string> names(const DoseTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.push_back(name_of(c));
    return out;
}

inline ::testing::AssertionResult same_cell(const Cell& got, const Cell& want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got \"" << cell_text(got) << "\" (alternative " << got.index() << "), want \""
           << cell_text(want) << "\" (alternative " << want.index() << ")";
}

}  // namespace tovarin::test
