#pragma once
// Byte-to-text decoding of input files: UTF-8 (with or without a byte-order mark), falling
// back to Windows-1252 for files that are not valid UTF-8.

#include <string>
#include <string_view>

namespace tovarin {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Windows-1252 bytes as UTF-8. The five bytes that code page leaves undefined map to the C1
// control of the same value.
std::string windows1252_to_utf8(std::string_view bytes);

// The text of a file as UTF-8 without a byte-order mark: after the mark is dropped, kept as
// it is when it is valid UTF-8, otherwise read as Windows-1252.
std::string decode_text(std::string bytes);

}  // namespace tovarin
