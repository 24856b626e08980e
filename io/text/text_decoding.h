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
    // the census of these bytes followed by `later`'s, when no UTF-8 sequence crosses between
    void add(const ByteCensus& later);
};
ByteCensus take_census(std::string_view bytes);

// Where a stretch of `bytes` that should start near `at` starts so that it does not split a
// UTF-8 sequence: past the continuation bytes at `at` (at most three).
std::size_t sequence_start(std::string_view bytes, std::size_t at);

// Windows-1252 bytes as UTF-8. The five bytes that code page leaves undefined map to the C1
// control of the same value.
std::string windows1252_to_utf8(std::string_view bytes);

// The text of a file as UTF-8 without a byte-order mark: after the mark is dropped, kept as
// it is when it is valid UTF-8, otherwise read as Windows-1252.
std::string decode_text(std::string bytes);

}  // namespace tovarin
