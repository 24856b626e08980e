#pragma once
// UTF-8 text to the WinAnsi (CP1252) bytes of the standard PDF fonts.

#include <string>

namespace tovarin {

// Each character the standard fonts can show becomes its one WinAnsi byte; any other
// character, a control character and every byte of malformed UTF-8 becomes "?".
std::string utf8_to_winansi(const std::string& utf8);

// The characters of `utf8`; each byte of malformed UTF-8 becomes U+FFFD.
std::u32string utf8_code_points(const std::string& utf8);

// The WinAnsi byte of `cp`, or "?" when the standard fonts cannot show it (a control
// character is among those).
char winansi_byte(char32_t cp);

}  // namespace tovarin
