#pragma once
// Metrics of the standard fonts Helvetica and Helvetica-Bold, for setting right-aligned text.

#include <string_view>

namespace tovarin {

// Width in points of WinAnsi `bytes` set in Helvetica (or Helvetica-Bold) at `size`: the sum of
// the glyphs' advance widths, without kerning, as PDF readers place the glyphs of one string.
double winansi_width(bool bold, std::string_view bytes, double size);

}  // namespace tovarin
