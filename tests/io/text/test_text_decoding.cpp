#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "io/text/text_decoding.h"

using tovarin::ByteCensus;
using tovarin::is_valid_utf8;
using tovarin::take_census;
using tovarin::windows1252_to_utf8;

TEST(Utf8Validation, AcceptsWellFormedAndRejectsMalformed) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},
        {"\xC3\xA9", true},           // é
        {"\xE2\x82\xAC", true},       // €
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"caf\xE9", false},           // Windows-1252 é
        {"\xC0\xAF", false},          // overlong /
        {"\xE0\x80\xAF", false},      // overlong /
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE2\x82", false},          // truncated
        {"\x80", false},              // lone continuation byte
        {"\xC3\xA9\xC3", false},      // truncated at the end
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Windows1252, MapsTheCodePageToUtf8) {
    // Code points from the Windows-1252 table (best fit published by the code page's vendor).
    EXPECT_EQ(windows1252_to_utf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(windows1252_to_utf8("\x80"), "\xE2\x82\xAC");  // €
    EXPECT_EQ(windows1252_to_utf8("\x96"), "\xE2\x80\x93");  // en dash
    EXPECT_EQ(windows1252_to_utf8("\x9F"), "\xC5\xB8");      // Ÿ
    EXPECT_EQ(windows1252_to_utf8("\xB5g"), "\xC2\xB5g");    // µg
    EXPECT_EQ(windows1252_to_utf8("\x81"), "\xC2\x81");      // undefined -> C1
    EXPECT_EQ(windows1252_to_utf8("\xFF"), "\xC3\xBF");      // ÿ
}

TEST(ByteCensus, CountsAsOneByteAtATime) {
    // the census looks at eight bytes at a time where it can: every count must be the one a
    // look at each byte gives, wherever in the words the bytes fall
    const std::string pieces[] = {
        "dose,n\n", "\r\n",     "\t",           "\x01", std::string(1, '\0'), "\x1A",
        "\x1F",     "\xC3\xA9", "\xE2\x82\xAC", "\xE9", "abcdefghijklmno"};
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
        bytes += pieces[(i * 7 + i / 11) % std::size(pieces)];
        const std::string_view all(bytes);
        for (const std::size_t from : {std::size_t{0}, static_cast<std::size_t>(i % 5)}) {
            const std::string_view part = all.substr(std::min(from, all.size()));
            std::size_t controls = 0, line_feeds = 0;
            bool nul = false;
            for (const char ch : part) {
                const auto b = static_cast<unsigned char>(ch);
                nul = nul || b == 0;
                line_feeds += b == '\n';
                controls += b != 0 && b < 0x20 && b != '\t' && b != '\n' && b != '\r' &&
                            b != '\f' && b != '\v' && b != 0x1A;
            }
            const ByteCensus c = take_census(part);
            ASSERT_EQ(c.controls, controls) << i;
            ASSERT_EQ(c.line_feeds, line_feeds) << i;
            ASSERT_EQ(c.nul, nul) << i;
            ASSERT_EQ(c.utf8, is_valid_utf8(part)) << i;
        }
    }
}
