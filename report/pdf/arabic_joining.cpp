#include "report/pdf/arabic_joining.h"

#include <cstdint>

namespace tovarin {

namespace {

enum class Joining { None, Right, Dual, Transparent };

// The Arabic letters U+0621..U+064A: the first of their presentation forms (isolated, then
// final, initial, medial, U+FE80..U+FEF4) and how they join; 0 for a letter without forms.
struct Letter {
    std::uint16_t isolated;
    Joining joining;
};
constexpr Joining R = Joining::Right, D = Joining::Dual, N = Joining::None;
constexpr Letter LETTERS[] = {
    {0xFE80, N}, {0xFE81, R}, {0xFE83, R}, {0xFE85, R}, {0xFE87, R}, {0xFE89, D},  // 0621..
    {0xFE8D, R}, {0xFE8F, D}, {0xFE93, R}, {0xFE95, D}, {0xFE99, D}, {0xFE9D, D},  // 0627..
    {0xFEA1, D}, {0xFEA5, D}, {0xFEA9, R}, {0xFEAB, R}, {0xFEAD, R}, {0xFEAF, R},  // 062D..
    {0xFEB1, D}, {0xFEB5, D}, {0xFEB9, D}, {0xFEBD, D}, {0xFEC1, D}, {0xFEC5, D},  // 0633..
    {0xFEC9, D}, {0xFECD, D}, {0, N},      {0, N},      {0, N},      {0, N},       // 0639..
    {0, N},      {0, D},      {0xFED1, D}, {0xFED5, D}, {0xFED9, D}, {0xFEDD, D},  // 063F..
    {0xFEE1, D}, {0xFEE5, D}, {0xFEE9, D}, {0xFEED, R}, {0xFEEF, R}, {0xFEF1, D},  // 0645..
};
constexpr char32_t FIRST_LETTER = 0x0621, LAST_LETTER = 0x064A, LAM = 0x0644;

const Letter* letter(char32_t c) {
    return c >= FIRST_LETTER && c <= LAST_LETTER ? &LETTERS[c - FIRST_LETTER] : nullptr;
}

Joining joining(char32_t c) {
    if (const Letter* l = letter(c)) return l->joining;
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
        (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED))
        return Joining::Transparent;  // marks
    return Joining::None;
}

// Lam followed by one of these alefs is drawn as one ligature (isolated form; final + 1).
char32_t lam_alef(char32_t alef) {
    switch (alef) {
        case 0x0622:
            return 0xFEF5;
        case 0x0623:
            return 0xFEF7;
        case 0x0625:
            return 0xFEF9;
        case 0x0627:
            return 0xFEFB;
        default:
            return 0;
    }
}

}  // namespace

bool arabic_mark(char32_t c) { return joining(c) == Joining::Transparent; }

std::vector<ShownChar> join_arabic(const std::u32string& s) {
    std::vector<ShownChar> out;
    out.reserve(s.size());
    // the joining type of the nearest letter before/after i, skipping marks
    const auto neighbour = [&](std::size_t i, int step) {
        for (std::size_t k = i + step; k < s.size(); k += step) {
            const Joining j = joining(s[k]);
            if (j != Joining::Transparent) return j;
        }
        return Joining::None;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        const Letter* l = letter(c);
        if (!l || l->isolated == 0) {
            out.push_back({c, std::u32string(1, c)});
            continue;
        }
        const bool joins_before = l->joining != N && neighbour(i, -1) == D;
        std::size_t next = i + 1;
        if (c == LAM && next < s.size() && lam_alef(s[next])) {
            out.push_back({lam_alef(s[next]) + (joins_before ? 1 : 0), s.substr(i, 2)});
            ++i;
            continue;
        }
        const Joining after = neighbour(i, +1);
        const bool joins_after = l->joining == D && (after == D || after == R);
        int form = 0;  // isolated, final, initial, medial
        if (l->joining == D)
            form = joins_before ? (joins_after ? 3 : 1) : (joins_after ? 2 : 0);
        else if (joins_before)
            form = 1;
        out.push_back({static_cast<char32_t>(l->isolated + form), std::u32string(1, c)});
    }
    return out;
}

}  // namespace tovarin
