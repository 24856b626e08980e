// The TrueType reader on a real font and on damaged copies of it: glyphs and widths as the
// font's tables give them, a subset far smaller than the font, and a damaged file refused in
// words rather than read out of bounds.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "report/pdf/truetype_font.h"
#include "report/pdf/unicode_fonts.h"

using namespace tovarin;

namespace {

std::string read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Where the table directory's record of `tag` starts (records of 16 bytes after 12).
std::size_t record_of(const std::string& font, const char* tag) {
    for (std::size_t at = 12; at + 16 <= font.size(); at += 16)
        if (font.compare(at, 4, tag) == 0) return at;
    return 0;
}

TEST(TrueTypeFont, ReadsGlyphsWidthsAndSubsetsDejaVuSans) {
    const std::string path = find_unicode_fonts().regular;
    if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string bytes = read_all(path);
    const TrueTypeFont font(bytes);
    // DejaVu Sans has 2048 units per em; its space advances 651 units, "A" 1401 (ttx dump)
    EXPECT_EQ(font.advance(font.glyph(U' ')), 318);
    EXPECT_EQ(font.advance(font.glyph(U'A')), 684);
    EXPECT_NE(font.glyph(U'\u0416'), 0);  // Cyrillic Zhe
    EXPECT_NE(font.glyph(U'\uFEE3'), 0);  // Arabic meem, initial form
    EXPECT_EQ(font.glyph(U'\u5BF9'), 0);  // no CJK
    EXPECT_EQ(font.glyph(U'\U0010FFFF'), 0);
    const std::string subset = font.subset({font.glyph(U'\u0416'), font.glyph(U'\u00C5')});
    EXPECT_LT(subset.size(), bytes.size() / 5);
    EXPECT_EQ(subset.compare(0, 4, std::string("\0\1\0\0", 4)), 0);
}

// The small fonts kept as the font fuzzer's seeds (tests/fuzz/seeds/font/make_seeds.py), with
// glyph numbers and advances as fontTools reads them.
std::string seed(const char* name) {
    return read_all(std::string(TOVARIN_SOURCE_DIR) + "/tests/fuzz/seeds/font/" + name);
}

// Lengths of the outlines of a font's glyphs, from its glyph index (long form).
std::vector<std::uint32_t> outline_lengths(const std::string& font) {
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(font.at(at + i));
        return v;
    };
    const std::size_t record = record_of(font, "loca");
    if (record == 0) return {};
    const std::uint32_t at = u32(record + 8), length = u32(record + 12);
    std::vector<std::uint32_t> out;
    for (std::uint32_t k = 4; k < length; k += 4) out.push_back(u32(at + k) - u32(at + k - 4));
    return out;
}

TEST(TrueTypeFont, ReadsBothCharacterMapsAndACollection) {
    const struct {
        const char* file;
        char32_t cp;
        GlyphId glyph;
        int advance;  // thousandths: font units * 1000 / units per em, rounded
    } cases[] = {
        {"dejavu_format4.ttf", U'A', 1, 684},        // 1401 of 2048
        {"dejavu_format4.ttf", U'\u0416', 2, 1077},  // 2206
        {"dejavu_format4.ttf", U'\uFEFB', 7, 570},   // 1168
        {"dejavu_format4.ttf", U'B', 0, 0},
        {"dejavu_format12.ttf", U'A', 1, 684},
        {"dejavu_format12.ttf", U'\u0645', 5, 619},  // 1268
        {"dejavu_format12.ttf", U'\uFEE3', 6, 536},  // 1097
        {"dejavu_format12.ttf", U'\U0001F600', 0, 0},
        {"collection.ttc", U'\u7167', 2, 1000},  // the first font: Droid, 256 of 256
        {"collection.ttc", U'A', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.cp));
        const TrueTypeFont font(seed(c.file));
        EXPECT_EQ(font.glyph(c.cp), c.glyph);
        if (c.glyph) {
            EXPECT_EQ(font.advance(c.glyph), c.advance);
        }
    }
}

TEST(TrueTypeFont, ASubsetKeepsTheGlyphsAndTheirComponents) {
    const struct {
        const char* file;
        std::set<GlyphId> drawn, kept;  // kept: with .notdef and the components
    } cases[] = {
        {"droid.ttf", {1}, {0, 1, 5, 6}},
        {"droid.ttf", {2, 3}, {0, 2, 3, 4, 7, 8, 9, 10}},
        {"dejavu_format4.ttf", {4}, {0, 3, 4, 8}},  // short I: I and the breve
        {"dejavu_format4.ttf", {2, 200}, {0, 2}},   // a number past the glyphs is none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string whole = seed(c.file);
        const std::string subset = TrueTypeFont(whole).subset(c.drawn);
        const std::vector<std::uint32_t> after = outline_lengths(subset);
        ASSERT_FALSE(after.empty());
        for (std::size_t g = 0; g < after.size(); ++g) {
            SCOPED_TRACE(g);
            EXPECT_EQ(after[g] != 0, c.kept.count(static_cast<GlyphId>(g)) == 1);
        }
    }
}

TEST(TrueTypeFont, RefusesDamagedFilesInWords) {
    const std::string path = find_unicode_fonts().regular;
    if (path.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string good = read_all(path);
    std::string far_table = good;
    ASSERT_NE(record_of(good, "glyf"), 0u);
    put32(far_table, record_of(good, "glyf") + 8, 0x7FFFFFF0);  // the outlines past the end
    std::string no_tables = good;
    no_tables[4] = 0, no_tables[5] = 0;
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "the font file is cut short"},
        {"text", "just some text, not a font", "not a TrueType font with glyph outlines"},
        {"cut in the table directory", good.substr(0, 40), "the font file is cut short"},
        {"cut after the directory", good.substr(0, 2000), "a font table lies outside the file"},
        {"a table beyond the end", far_table, "a font table lies outside the file"},
        {"no tables", no_tables, "the font has no head table"},
        {"a collection that points nowhere",
         std::string("ttcf\0\1\0\0\0\0\0\1\xff\xff\xff\xf0", 16), "the font file is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TrueTypeFont font(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const FontError& e) {
            EXPECT_STREQ(e.what(), c.reason);
        }
    }
}

}  // namespace
