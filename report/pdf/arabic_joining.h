#pragma once
// Arabic letters in the forms they take beside their neighbours, for fonts that draw each
// presentation form as a glyph of its own (and have no tables that join letters).

#include <string>
#include <vector>

namespace tovarin {

struct ShownChar {
    char32_t shown;       // the character whose glyph is drawn
    std::u32string text;  // the text it stands for, for copying and searching
};

// `logical` with its Arabic letters in their joined forms (initial, medial, final or
// isolated) and lam followed by alef as one ligature; other characters as they are.
// Reading order is kept.
std::vector<ShownChar> join_arabic(const std::u32string& logical);

// The Arabic marks (vowel signs and the like), which a join passes over.
bool arabic_mark(char32_t c);

}  // namespace tovarin
