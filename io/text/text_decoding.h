#pragma once
// Byte-to-text decoding of input files: UTF-8 (with or without a byte-order mark), falling
// back to Windows-1252 for files that are not valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace tovarin {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` without a UTF-8 byte-order mark at their start (it never belongs to the text).
std::string_view without_bom(std::string_view bytes);
// `text` without the end-of-file marks (Ctrl-Z) old DOS tools leave at its end.
std::string_view without_eof_marks(std::string_view text);

// What one look over a file's bytes tells: whether they are well-formed UTF-8, how many
// control characters that text does not hold they have (every one below 0x20 but tab, line
// feed, carriage return, form feed, vertical tab and the end-of-file mark 0x1A; NUL apart),
// whether one is NUL, and how many line feeds.
struct ByteCensus {
    bool utf8 = true;
    bool nul = false;
    std::size_t controls = 0;
    std::size_t line_feeds = 0;
};
ByteCensus take_census(std::string_view bytes);

// Windows-1252 bytes as UTF-8. The five bytes that code page leaves undefined map to the C1
// control of the same value.
std::string windows1252_to_utf8(std::string_view bytes);

}  // namespace tovarin
