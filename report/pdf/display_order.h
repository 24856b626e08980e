#pragma once
// Characters of one line in the order they are drawn from left to right, for a PDF string
// that places each glyph after the one before it.

#include <string>
#include <vector>

#include "report/pdf/arabic_joining.h"

namespace tovarin {

// `logical` (characters in reading order) as drawn on a line that runs from left to right:
// Arabic letters joined, then the characters ordered by the bidirectional algorithm's rules
// for text without explicit embeddings (numbers keep their order inside right-to-left text,
// spaces and punctuation go with the text around them). A mark in right-to-left text comes
// just before its letter, where the fonts draw it over that letter; the text of a glyph drawn
// right to left is reversed too (a ligature's letters), as readers reverse the text of such a
// stretch.
std::vector<ShownChar> display_order(const std::u32string& logical);

}  // namespace tovarin
