#include "io/xlsx/xlsx_text.h"

namespace tovarin {

namespace {

// The control characters a worksheet holds only as escapes.
bool escaped_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n';
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the stored text would read "_xHHHH_" from position `i`: the closing underscore may
// also be the first character of an escape written for a control character.
bool opens_escape(std::string_view s, std::size_t i) {
    if (i + 6 >= s.size() || s[i] != '_' || s[i + 1] != 'x') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!hex_digit(s[i + k])) return false;
    return s[i + 6] == '_' || escaped_control(s[i + 6]);
}

}  // namespace

std::string xlsx_stored_text(std::string_view text) {
    bool plain = true;
    for (std::size_t i = 0; i < text.size() && plain; ++i)
        plain = !escaped_control(text[i]) && !opens_escape(text, i);
    if (plain) return std::string(text);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (escaped_control(text[i])) {
            out += "_x00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
            out += '_';
        } else if (opens_escape(text, i)) {
            out += "_x005F_";
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tovarin
