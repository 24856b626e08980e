// Reading the LCx entry: percentages and fractions, range, duplicates and the default list.
#include <gtest/gtest.h>

#include "engine/joint/ratios.h"

using tovarin::parse_lcx_list;

namespace {

const std::vector<double> kDefault{0.5, 0.9};

TEST(ParseLcxList, Entries) {
    const struct {
        const char* entry;
        std::vector<double> expected;
    } cases[] = {
        {"50, 90", {0.5, 0.9}},
        {"0.5, 0.9", {0.5, 0.9}},
        {"90, 50, 0.5", {0.5, 0.9}},  // duplicates removed, sorted
        {"12,5", {0.05, 0.12}},       // the comma only separates
        {"50, abc", kDefault},        // one unreadable piece discards all
        {"", kDefault},
        {" , ,, ", kDefault},  // only empty pieces
        {"1", kDefault},       // a fraction of 1 is out of range
        {"0.01", {0.01}},
        {"50, 100, 150", {0.5}},
        {"12.5", {0.125}},
        {"99.5", {0.995}},
        {"0.001", {0.001}},
        {"0.0001", {0.0001}},   // lower bound kept
        {"0.00009", kDefault},  // below the range
        {"-50", kDefault},
        {"+50", {0.5}},
        {"5e1, 9E+1", {0.5, 0.9}},
        {" 25 ,\t75 ", {0.25, 0.75}},
        {"nan, 10", {0.1}},  // NaN and infinities fall out of the range
        {"inf, -Infinity, 10", {0.1}},
        {"nan", kDefault},
        {".5, 5.", {0.05, 0.5}},
        {"1e", kDefault},
        {"50%", kDefault},
        {"0x10", kDefault},
        {"5 0", kDefault},
        {"1,000", kDefault},  // pieces 1 and 000, both outside the range
    };
    for (const auto& c : cases) EXPECT_EQ(parse_lcx_list(c.entry), c.expected) << c.entry;
}

// The note beside the ratio table names the first piece that is no number; an entry that reads
// (even one falling back for its range) has none.
TEST(ParseLcxList, FallbackNoteNamesTheUnreadablePiece) {
    const struct {
        const char* entry;
        const char* note;
    } cases[] = {
        {"10, 50, 99.9, abc", "LCx entry not readable (\"abc\"): LC50 and LC90 used"},
        {" 50% , x", "LCx entry not readable (\"50%\"): LC50 and LC90 used"},
        {"5 0", "LCx entry not readable (\"5 0\"): LC50 and LC90 used"},
        {"50, 90", ""},
        {"", ""},
        {" , ,, ", ""},
        {"150", ""},
        {"nan, 10", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tovarin::lcx_fallback_note(c.entry), c.note) << c.entry;
}

}  // namespace
