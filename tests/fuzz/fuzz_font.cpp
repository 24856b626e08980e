// libFuzzer target: any bytes read as a TrueType font (the report reads font files found on
// the system) either fail with FontError or give glyphs, widths, metrics and a subset.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "report/pdf/truetype_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const tovarin::TrueTypeFont font(std::string(reinterpret_cast<const char*>(data), size));
        std::set<tovarin::GlyphId> glyphs;
        for (char32_t cp : {U'A', U'\u0416', U'\u0645', U'\u5BF9', U'\U0001F600', U'\uFFFF'}) {
            const tovarin::GlyphId g = font.glyph(cp);
            font.advance(g);
            glyphs.insert(g);
        }
        glyphs.insert(static_cast<tovarin::GlyphId>(size));  // any number, in range or not
        font.metrics();
        font.subset(glyphs);
    } catch (const tovarin::FontError&) {
    }
    return 0;
}
