// The time column's names and the words of the lethal-time tables.

#include <gtest/gtest.h>

#include "engine/session/time_course.h"

namespace {

using namespace tovarin;

TEST(TimeCourse, HeadersThatNameATime) {
    const struct {
        const char* header;
        const char* unit;  // nullptr: no time column
    } cases[] = {
        {"time", "h"},
        {" Time (h) ", "h"},
        {"TIME (days)", "days"},
        {"hours", "h"},
        {"H", "h"},
        {"days", "d"},
        {"d", "d"},
        {"time [min]", "min"},
        {"Hours (h)", "h"},
        {"timer", nullptr},
        {"dose", nullptr},
        {"dead", nullptr},
        {"hour", nullptr},
        {"", nullptr},
        {"(h)", nullptr},
    };
    for (const auto& c : cases) {
        const auto unit = time_unit_of_header(c.header);
        if (c.unit)
            EXPECT_EQ(unit, std::optional<std::string>(c.unit)) << c.header;
        else
            EXPECT_FALSE(unit) << c.header;
    }
}

TEST(TimeCourse, LethalTimeWords) {
    const std::vector<std::string> labels = {"Female \u00b7 dose 10", "LC dose"};
    const struct {
        const char* text;
        const char* words;
    } cases[] = {
        {"LC50 (95% CI)", "LT50 (95% CI)"},
        {"LCx", "LTx"},
        {"LC90", "LT90"},
        {"slope not significant: LC not estimable", "slope not significant: LT not estimable"},
        {"Probit Analysis on Log10(dose)", "Probit Analysis on Log10(time)"},
        {"Probit Analysis on dose", "Probit Analysis on time"},
        {"log10dose", "log10time"},
        {"Dose", "Time"},
        {"Treatment: Female \u00b7 dose 10", "Treatment: Female \u00b7 dose 10"},
        {"Treatment: LC dose", "Treatment: LC dose"},
        {"LCD doses", "LCD doses"},
        {"Doses", "Doses"},
    };
    for (const auto& c : cases) EXPECT_EQ(lethal_time_text(c.text, labels), c.words) << c.text;
}

}  // namespace
