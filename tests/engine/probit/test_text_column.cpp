// A column of texts held end to end reads, row by row, as the column of the same texts held
// one cell each.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/probit/dose_table.h"
#include "engine/probit/labels.h"
#include "engine/probit/probit_clean.h"

using namespace tovarin;

TEST(TextColumn, ReadsAsTheSameTextsOneCellEach) {
    // empty texts first, between and last; texts longer than a short string; non-ASCII; a
    // decimal comma
    const std::vector<std::string> texts = {
        "", "A", "", "1,5", "6.31 (4.488\u20138.87)", "Lack of fit", "\u041a\u043e\u043d", ""};
    Column text = Column::texts("t");
    std::vector<Cell> cells;
    for (const std::string& t : texts) {
        text.add_text(t);
        cells.emplace_back(t);
    }
    const Column mixed = Column::mixed("t", cells);
    ASSERT_EQ(text.size(), texts.size());
    const std::vector<double> text_numbers = numeric_values(text);
    const std::vector<double> mixed_numbers = numeric_values(mixed);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text.text_at(i), texts[i]);
        EXPECT_EQ(text.cell(i), mixed.cell(i));
        EXPECT_FALSE(text.missing(i));
        EXPECT_EQ(label_of(text, i), label_of(mixed, i));
        EXPECT_EQ(std::isnan(text_numbers[i]), std::isnan(mixed_numbers[i]));
        if (!std::isnan(mixed_numbers[i])) {
            EXPECT_EQ(text_numbers[i], mixed_numbers[i]);
        }
    }
    EXPECT_EQ(text_numbers[3], 1.5);

    const std::vector<bool> keep = {true, false, true, true, false, true, false, true};
    const Column kept = text.filtered(keep);
    const Column kept_mixed = mixed.filtered(keep);
    EXPECT_EQ(kept.kind, ColumnKind::Text);
    ASSERT_EQ(kept.size(), kept_mixed.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept.cell(i), kept_mixed.cell(i)) << i;
}
