#include "io/text/text_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "io/text/byte_codec.h"

namespace tovarin {

namespace {

using bytes::append_utf8;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Code points of the bytes 0x80 to 0x9F in Windows-1252.
constexpr std::array<char32_t, 32> CP1252_HIGH = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t repeated(unsigned char b) { return 0x0101010101010101ull * b; }

// The length of the well-formed UTF-8 sequence that starts at `p` (a byte of 0x80 or more),
// or 0 when it is not one.
int sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = *p;
    int len = 0;
    char32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (end - p < len) return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Per byte below 0x80: 2 for NUL, 1 for another control character that text does not hold.
constexpr std::array<unsigned char, 128> kControlKind = [] {
    std::array<unsigned char, 128> k{};
    for (int b = 0; b < 0x20; ++b) k[b] = 1;
    for (const int b : {int{'\t'}, int{'\n'}, int{'\r'}, int{'\f'}, int{'\v'}, 0x1A}) k[b] = 0;
    k[0] = 2;
    return k;
}();

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Fast path over plain ASCII, eight bytes at a time.
        std::uint64_t word;
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHighBits) == 0)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const int len = sequence_length(p, end);
        if (len == 0) return false;
        p += len;
    }
    return true;
}

ByteCensus take_census(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    ByteCensus c;
    unsigned char seen = 0;
    while (p < end) {
        // Eight bytes of printable ASCII, line feeds and carriage returns at a time: every byte
        // below 0x80, so adding 0x60 (or 0x7F) carries into no other byte.
        std::uint64_t w;
        if (end - p >= 8 && (std::memcpy(&w, p, 8), (w & kHighBits) == 0)) {
            const std::uint64_t below_space = ~(w + repeated(0x60)) & kHighBits;
            if (below_space == 0) {
                p += 8;
                continue;
            }
            const std::uint64_t lf = ~((w ^ repeated('\n')) + repeated(0x7F)) & kHighBits;
            const std::uint64_t cr = ~((w ^ repeated('\r')) + repeated(0x7F)) & kHighBits;
            if ((lf | cr) == below_space) {
                // the flags' count gathered in the top byte (at most 8)
                c.line_feeds += static_cast<std::size_t>(((lf >> 7) * 0x0101010101010101ull) >> 56);
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            const unsigned char k = kControlKind[*p];
            seen |= k;
            c.controls += k & 1;
            c.line_feeds += *p == '\n';
            ++p;
            continue;
        }
        const int len = c.utf8 ? sequence_length(p, end) : 0;
        if (len == 0) {
            c.utf8 = false;
            ++p;
        } else {
            p += len;
        }
    }
    c.nul = (seen & 2) != 0;
    return c;
}

std::string windows1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b < 0xA0) {
            append_utf8(out, CP1252_HIGH[b - 0x80]);
        } else {
            append_utf8(out, b);  // 0xA0 to 0xFF are Latin-1
        }
    }
    return out;
}

std::string_view without_bom(std::string_view bytes) {
    if (bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM) bytes.remove_prefix(UTF8_BOM.size());
    return bytes;
}

std::string_view without_eof_marks(std::string_view text) {
    while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    return text;
}

}  // namespace tovarin
