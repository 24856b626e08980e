#include "report/pdf/display_order.h"

#include <algorithm>

namespace tovarin {

namespace {

// Bidirectional character types (after the explicit ones, which labels do not need: the
// embedding and isolate controls count as boundary neutrals here).
enum class Bidi { L, R, AL, EN, ES, ET, AN, CS, NSM, BN, WS, ON };

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool hebrew_point(char32_t c) {
    return in(c, 0x0591, 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 ||
           c == 0x05C5 || c == 0x05C7;
}

// The type of `c`: exact for the characters of labels in Latin, Greek, Cyrillic, Hebrew,
// Arabic and CJK scripts and their digits and punctuation; other letters count as L.
Bidi bidi_type(char32_t c) {
    if (in(c, '0', '9') || in(c, 0x06F0, 0x06F9) || c == 0xB2 || c == 0xB3 || c == 0xB9 ||
        in(c, 0x2070, 0x2079) || in(c, 0x2080, 0x2089))
        return Bidi::EN;
    if (c == '+' || c == '-' || c == 0x2212 || c == 0x207A || c == 0x207B) return Bidi::ES;
    if (c == '#' || c == '$' || c == '%' || in(c, 0xA2, 0xA5) || c == 0xB0 || c == 0xB1 ||
        in(c, 0x2030, 0x2034) || in(c, 0x20A0, 0x20CF) || c == 0x066A)
        return Bidi::ET;
    if (c == ',' || c == '.' || c == '/' || c == ':' || c == 0xA0 || c == 0x060C || c == 0x202F ||
        c == 0x2044)
        return Bidi::CS;
    if (in(c, 0x0660, 0x0669) || c == 0x066B || c == 0x066C || in(c, 0x0600, 0x0605) || c == 0x06DD)
        return Bidi::AN;
    if (in(c, 0x0300, 0x036F) || hebrew_point(c) || arabic_mark(c)) return Bidi::NSM;
    if (c == ' ' || c == 0x1680 || in(c, 0x2000, 0x200A) || c == 0x2028 || c == 0x205F ||
        c == 0x3000)
        return Bidi::WS;
    if (c == 0x200E) return Bidi::L;
    if (c == 0x200F) return Bidi::R;
    if (c == 0x061C) return Bidi::AL;
    if (c < 0x20 || in(c, 0x7F, 0x9F) || in(c, 0x200B, 0x200D) || in(c, 0x202A, 0x202E) ||
        in(c, 0x2060, 0x2069) || c == 0xFEFF)
        return Bidi::BN;
    if (in(c, 0x0590, 0x05FF) || in(c, 0x07C0, 0x085F) || in(c, 0xFB1D, 0xFB4F)) return Bidi::R;
    if (in(c, 0x0600, 0x07BF) || in(c, 0x0860, 0x08FF) || in(c, 0xFB50, 0xFDFF) ||
        in(c, 0xFE70, 0xFEFE))
        return Bidi::AL;
    // the rest of ASCII and Latin-1 that is neither letter nor digit, general punctuation,
    // symbols, arrows and mathematical operators, CJK punctuation
    if (c < 0x80 ? !(in(c, 'A', 'Z') || in(c, 'a', 'z'))
                 : (in(c, 0xA1, 0xBF) || c == 0xD7 || c == 0xF7 || in(c, 0x2010, 0x2027) ||
                    in(c, 0x2035, 0x205E) || in(c, 0x2100, 0x2BFF) || in(c, 0x3001, 0x3004) ||
                    in(c, 0x3008, 0x3020) || in(c, 0xFE50, 0xFE6F) || in(c, 0xFF01, 0xFF20)))
        return Bidi::ON;
    return Bidi::L;
}

bool strong(Bidi t) { return t == Bidi::L || t == Bidi::R || t == Bidi::AL; }
bool neutral(Bidi t) { return t == Bidi::WS || t == Bidi::ON || t == Bidi::BN; }

// The resolved levels (0 left to right, 1 right to left, 2 numbers inside right-to-left
// text) of characters of `types` on a left-to-right line.
std::vector<int> levels(std::vector<Bidi> t) {
    const std::size_t n = t.size();
    // W1: a mark takes the type of what it follows
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] == Bidi::NSM) t[i] = i == 0 ? Bidi::L : t[i - 1];
    // W2, W3: European digits after Arabic letters are Arabic numbers; AL is R
    Bidi last_strong = Bidi::L;
    for (std::size_t i = 0; i < n; ++i) {
        if (strong(t[i])) last_strong = t[i];
        if (t[i] == Bidi::EN && last_strong == Bidi::AL) t[i] = Bidi::AN;
        if (t[i] == Bidi::AL) t[i] = Bidi::R;
    }
    // W4: one separator between two numbers of a kind joins them
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Bidi a = t[i - 1], b = t[i + 1];
        if (a != b) continue;
        if ((t[i] == Bidi::ES && a == Bidi::EN) ||
            (t[i] == Bidi::CS && (a == Bidi::EN || a == Bidi::AN)))
            t[i] = a;
    }
    // W5: terminators next to European numbers belong to them
    for (std::size_t i = 0; i < n;) {
        if (t[i] != Bidi::ET) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && t[end] == Bidi::ET) ++end;
        const bool number = (i > 0 && t[i - 1] == Bidi::EN) || (end < n && t[end] == Bidi::EN);
        for (std::size_t k = i; k < end; ++k) t[k] = number ? Bidi::EN : Bidi::ON;  // W6
        i = end;
    }
    for (Bidi& x : t)
        if (x == Bidi::ES || x == Bidi::CS) x = Bidi::ON;  // W6
    // W7: European numbers after left-to-right text are left to right
    last_strong = Bidi::L;
    for (std::size_t i = 0; i < n; ++i) {
        if (strong(t[i])) last_strong = t[i];
        if (t[i] == Bidi::EN && last_strong == Bidi::L) t[i] = Bidi::L;
    }
    // N1, N2: neutrals between text of one direction take it (numbers count as right to
    // left), else the line's direction
    const auto direction = [](Bidi x) { return x == Bidi::L ? Bidi::L : Bidi::R; };
    for (std::size_t i = 0; i < n;) {
        if (!neutral(t[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && neutral(t[end])) ++end;
        const Bidi before = i == 0 ? Bidi::L : direction(t[i - 1]);
        const Bidi after = end == n ? Bidi::L : direction(t[end]);
        for (std::size_t k = i; k < end; ++k) t[k] = before == after ? before : Bidi::L;
        i = end;
    }
    // I1
    std::vector<int> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = t[i] == Bidi::L ? 0 : t[i] == Bidi::R ? 1 : 2;
    return out;
}

}  // namespace

std::vector<ShownChar> display_order(const std::u32string& logical) {
    std::vector<ShownChar> chars = join_arabic(logical);
    std::vector<Bidi> types;
    types.reserve(chars.size());
    bool any_right_to_left = false;
    for (const ShownChar& c : chars) {
        types.push_back(bidi_type(c.text.empty() ? c.shown : c.text[0]));
        any_right_to_left |=
            types.back() == Bidi::R || types.back() == Bidi::AL || types.back() == Bidi::AN;
    }
    if (!any_right_to_left) return chars;
    std::vector<int> level = levels(types);

    // L2: from the highest level down to 1, reverse every stretch at that level or higher.
    // Marks are reversed with their letters, so that each is drawn just before its letter:
    // the fonts' Hebrew and Arabic marks have no advance and are drawn to the right of where
    // they stand, over the letter that follows.
    const auto at = [](std::size_t k) { return static_cast<std::ptrdiff_t>(k); };
    for (int top = 2; top >= 1; --top) {
        for (std::size_t i = 0; i < chars.size();) {
            if (level[i] < top) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < chars.size() && level[end] >= top) ++end;
            std::reverse(chars.begin() + at(i), chars.begin() + at(end));
            std::reverse(level.begin() + at(i), level.begin() + at(end));
            i = end;
        }
    }
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (level[i] % 2) std::reverse(chars[i].text.begin(), chars[i].text.end());
    return chars;
}

}  // namespace tovarin
