// Text for a Windows console goes out as UTF-16 a write at a time: a character the program
// wrote in two pieces must still come out whole, and bytes that are no UTF-8 must not swallow
// the text after them.

#include <gtest/gtest.h>

#include <string>

#include "platform/console_text.h"

using namespace tovarin;

namespace {

std::u16string decode(const std::string& bytes) {
    Utf8Decoder d;
    std::u16string text = d.feed(bytes);
    return text + d.finish();
}

}  // namespace

TEST(ConsoleText, DecodesWholeAndBrokenSequences) {
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"LC50 \xc2\xb1 1.96", u"LC50 \u00b1 1.96"},
        {"\xe2\x80\x93 \xcf\x87\xc2\xb2 \xe2\x89\xa5 \xc3\xa1gua",
         u"\u2013 \u03c7\u00b2 \u2265 \u00e1gua"},
        {"\xe6\xaf\x92\xe6\x80\xa7 \xf0\x9f\xa7\xaa",
         u"\u6bd2\u6027 \U0001F9EA"},                       // a surrogate pair
        {"a\xffz", u"a\ufffdz"},                            // no lead byte
        {"\xc0\xaf/", u"\ufffd\ufffd/"},                    // an overlong '/'
        {"\xed\xa0\x80!", u"\ufffd\ufffd\ufffd!"},          // an encoded surrogate
        {"\xe2\x80z", u"\ufffdz"},                          // cut short inside the text
        {"end \xe2\x89", u"end \ufffd"},                    // cut short at the end
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(decode(c.bytes), c.text);
    }
}

// Whatever the point where the writes are cut, the console shows the same text.
TEST(ConsoleText, AWriteCutInsideACharacterLosesNothing) {
    const std::string bytes = "\xc2\xb1\xe2\x80\x93\xf0\x9f\xa7\xaa\xe6\xaf\x92x\xff";
    const std::u16string whole = decode(bytes);
    ASSERT_EQ(whole, u"\u00b1\u2013\U0001F9EA\u6bd2x\ufffd");
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= bytes.size(); ++cut2) {
            SCOPED_TRACE(std::to_string(cut) + "," + std::to_string(cut2));
            Utf8Decoder d;
            std::u16string out = d.feed(bytes.substr(0, cut));
            out += d.feed(bytes.substr(cut, cut2 - cut));
            out += d.feed(bytes.substr(cut2));
            out += d.finish();
            EXPECT_EQ(out, whole);
        }
    }
}
