// UTF-8 to WinAnsi (CP1252) conversion of the report's texts.

#include <gtest/gtest.h>

#include "report/pdf/winansi.h"

using tovarin::utf8_to_winansi;

TEST(WinAnsi, ConvertsWhatTheStandardFontsCanShow) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Treatment: A-1 (50%)", "Treatment: A-1 (50%)"},
        {"Robertson\u2013Preisler", "Robertson\x96Preisler"},  // en dash
        {"2.5 \u00b1 0.2", "2.5 \xb1 0.2"},                    // plus-minus
        {"p\u22650.05", "p?0.05"},                             // no glyph for >=
        {"rows \u2212 parameters", "rows - parameters"},       // minus sign as hyphen
        {"\u20ac \u2014 \u201cq\u201d \u0160 \u0178 \u2122", "\x80 \x97 \x93q\x94 \x8a \x9f \x99"},
        {"caf\u00e9 \u00c5 \u00ff \u00a0", "caf\xe9 \xc5 \xff \xa0"},
        {"\u03c7\u00b2", "?\xb2"},  // Greek chi has no WinAnsi glyph
        {"\xf0\x9f\x90\x9b", "?"},  // a four-byte character is one "?"
        {"\u4e2d\u6587", "??"},
        {"tab\there\x7f", "tab?here?"},  // control characters
        {"\x81", "?"},                   // stray continuation byte
        {"a\xc3", "a?"},                 // truncated sequence
        {"\xc0\xaf", "??"},              // overlong form
        {"\xed\xa0\x80", "???"},         // UTF-16 surrogate
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_winansi(c.in), c.out) << c.in;
}

TEST(WinAnsi, UndefinedWinAnsiSlotsAreNotProduced) {
    // U+0081, U+008D, U+008F, U+0090, U+009D are C1 controls, not WinAnsi characters.
    EXPECT_EQ(utf8_to_winansi("\u0081\u008d\u008f\u0090\u009d"), "?????");
}
