// Which sheet a workbook's table is read from, for both workbook formats.

#include <gtest/gtest.h>

#include "io/sheet/sheet_choice.h"

namespace tovarin {
namespace {

TEST(SheetChoice, DataByNameElseFirst) {
    struct Case {
        std::vector<std::string> names;
        std::size_t chosen;
    };
    const Case cases[] = {
        {{"Sheet1"}, 0},
        {{"Notes", "Data"}, 1},
        {{"Notes", " \tdATA \n"}, 1},
        {{"Notes", "DATA", "Data"}, 1},  // the first of several
        {{"Notes", "Data2", "Database", "Da ta", "Dat"}, 0},
        {{"Notes",
          "\xC2\xA0"
          "Data"},
         0},  // a no-break space is part of the name
        {{"Data", "Notes"}, 0},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& n : c.names) shown += "[" + n + "]";
        EXPECT_EQ(choose_sheet(c.names), c.chosen) << shown;
    }
    EXPECT_EQ(chosen_sheet_phrase(" data"), "the worksheet \" data\"");
    EXPECT_EQ(chosen_sheet_phrase("Notes"), "the first worksheet (\"Notes\")");
}

}  // namespace
}  // namespace tovarin
