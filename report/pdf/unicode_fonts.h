#pragma once
// The TrueType fonts a report embeds for text that the WinAnsi fonts cannot show (Cyrillic,
// Greek, Arabic, CJK and more): found on the system, loaded when first needed, and written
// into the document as subsets with a map back to Unicode for copying and searching.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "report/pdf/truetype_font.h"

namespace tovarin {

class PdfStream;

// Paths of the font files; an empty path is a font that is not there.
struct UnicodeFontFiles {
    std::string regular;  // DejaVu Sans
    std::string bold;     // DejaVu Sans Bold
    std::string wide;     // Droid Sans Fallback: CJK ideographs, kana and hangul
};

// The files in `assets/fonts` beside the executable (the Windows package ships them there),
// else in Debian's font folders (fonts-dejavu-core, fonts-droid-fallback).
UnicodeFontFiles find_unicode_fonts();

// The embedded fonts of one document.
class UnicodeFonts {
  public:
    explicit UnicodeFonts(UnicodeFontFiles files);
    ~UnicodeFonts();

    struct Glyph {
        int font;  // index of the font
        GlyphId glyph;
        int advance;  // thousandths of an em
    };
    // The glyph that draws `cp` in a run of the given weight: the font of that weight first,
    // then the others. None when no font that could be loaded has it.
    std::optional<Glyph> find(char32_t cp, bool bold);

    // Marks `glyph` as drawn, standing for `text`, and returns the font's resource name
    // ("/U1") and its object number (given when the font is first used).
    std::string use(PdfStream& pdf, const Glyph& glyph, const std::u32string& text);
    std::uint32_t object(int font) const;

    // The fonts' objects, for the fonts that were used; call once, before the document ends.
    void write(PdfStream& pdf);

  private:
    struct Face;
    Face* face(int font);

    UnicodeFontFiles files_;
    std::unique_ptr<Face> faces_[3];
    bool tried_[3] = {false, false, false};
};

}  // namespace tovarin
