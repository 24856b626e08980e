// Characters in drawing order: Arabic letters joined and right-to-left stretches reversed;
// everything else as it was.

#include <gtest/gtest.h>

#include "report/pdf/display_order.h"

using namespace tovarin;

namespace {

std::u32string shown(const std::vector<ShownChar>& chars) {
    std::u32string out;
    for (const ShownChar& c : chars) out += c.shown;
    return out;
}

std::u32string text(const std::vector<ShownChar>& chars) {
    std::u32string out;
    for (const ShownChar& c : chars) out += c.text;
    return out;
}

TEST(DisplayOrder, JoinsArabicAndReversesItsStretches) {
    // `copied`: the texts the glyphs stand for, in drawing order; a reader that reverses a
    // right-to-left stretch of it gets the text back in reading order
    const struct {
        const char* name;
        std::u32string logical, drawn, copied;
    } cases[] = {
        {"Latin and Cyrillic unchanged", U"Kонтроль 12", U"Kонтроль 12", U"Kонтроль 12"},
        // meem initial, jeem medial, meem medial, waw final; ain initial, teh marbuta final
        {"a word", U"\u0645\u062c\u0645\u0648\u0639\u0629", U"\uFE94\uFECB\uFEEE\uFEE4\uFEA0\uFEE3",
         U"\u0629\u0639\u0648\u0645\u062c\u0645"},
        {"one letter alone", U"\u0628", U"\uFE8F", U"\u0628"},
        {"a right-joining letter does not join the next", U"\u062F\u0628", U"\uFE8F\uFEA9",
         U"\u0628\u062F"},
        // the ligature stands for both letters, backwards like the rest of the stretch
        {"lam-alef ligature, isolated then final", U"\u0644\u0627 \u0628\u0644\u0627",
         U"\uFEFC\uFE91 \uFEFB", U"\u0627\u0644\u0628 \u0627\u0644"},
        // the mark just before its letter, over which it is drawn
        {"marks do not break a join", U"\u0628\u064E\u0628", U"\uFE90\u064E\uFE91",
         U"\u0628\u064E\u0628"},
        {"two words and Latin around them", U"A \u0628 \u062F B", U"A \uFEA9 \uFE8F B",
         U"A \u062F \u0628 B"},
        {"Hebrew reversed, not shaped, a point before its letter", U"\u05D0\u05B8\u05D1",
         U"\u05D1\u05B8\u05D0", U"\u05D1\u05B8\u05D0"},
        {"a mark with no letter before it stays first", U"\u064E\u0628", U"\u064E\uFE8F",
         U"\u064E\u0628"},
        // numbers inside right-to-left text keep their own order, left of what they follow
        {"a number after an Arabic word", U"\u0628 12", U"12 \uFE8F", U"12 \u0628"},
        {"a decimal number after a Hebrew word", U"\u05D0 3.5", U"3.5 \u05D0", U"3.5 \u05D0"},
        {"a number after Latin text stays there", U"A 12 \u0628", U"A 12 \uFE8F", U"A 12 \u0628"},
        {"Latin after Arabic", U"\u0628 \u062F A", U"\uFEA9 \uFE8F A", U"\u062F \u0628 A"},
        {"an Arabic word between two numbers", U"1 \u0628 2", U"1 2 \uFE8F", U"1 2 \u0628"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ShownChar> chars = display_order(c.logical);
        EXPECT_EQ(shown(chars), c.drawn);
        EXPECT_EQ(text(chars), c.copied);
    }
}

}  // namespace
