#pragma once
// A TrueType font file (glyf outlines) read for embedding in a PDF: its character map, its
// advance widths and a subset that keeps only the glyphs a document draws.

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace tovarin {

// A font file that is not a TrueType font this reader can use, in words.
class FontError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using GlyphId = std::uint16_t;

class TrueTypeFont {
  public:
    // Reads `bytes`, a .ttf file or the first font of a .ttc collection. Every offset is checked
    // against the file's size; throws FontError when a table the subset needs is missing or
    // out of bounds.
    explicit TrueTypeFont(std::string bytes);

    // The glyph of `cp`, or 0 (.notdef) when the font has none.
    GlyphId glyph(char32_t cp) const;
    // Advance width of `glyph` in thousandths of an em, rounded.
    int advance(GlyphId glyph) const;

    // The font with every glyph outside `glyphs` (and the components those are built from)
    // emptied, glyph numbers kept, and only the tables a PDF reader uses for drawing.
    std::string subset(const std::set<GlyphId>& glyphs) const;

    // Font descriptor values, in thousandths of an em.
    struct Metrics {
        int x_min, y_min, x_max, y_max, ascent, descent, cap_height;
    };
    Metrics metrics() const;

  private:
    struct Table {
        std::uint32_t offset = 0, length = 0;
    };
    Table find(const char* tag) const;
    Table require(const char* tag) const;
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    // Byte range of `glyph`'s outline inside the file (empty for an empty glyph).
    Table outline(GlyphId glyph) const;
    void add_components(GlyphId glyph, std::set<GlyphId>& kept, int depth) const;
    int to_thousandths(int units) const;

    std::string bytes_;
    std::uint32_t directory_ = 0;  // offset of the font's table directory
    std::uint16_t glyph_count_ = 0;
    std::uint16_t metric_count_ = 0;  // hhea.numberOfHMetrics
    std::uint16_t units_per_em_ = 1000;
    bool long_loca_ = false;
    Table cmap_;  // the chosen Unicode subtable
    std::uint16_t cmap_format_ = 0;
};

}  // namespace tovarin
