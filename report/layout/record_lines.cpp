#include "report/layout/record_lines.h"

#include "report/pdf/helvetica_widths.h"
#include "report/pdf/winansi.h"

namespace tovarin {

namespace {

// Width in points as the report sets it: Helvetica where WinAnsi holds the character, a whole
// em (at least what an embedded font's glyph takes) where it does not.
double width_of(const std::u32string& cps, double size) {
    double w = 0;
    for (char32_t cp : cps) {
        const char b = winansi_byte(cp);
        w += (b == '?' && cp != U'?') ? size : winansi_width(false, std::string_view(&b, 1), size);
    }
    return w;
}

std::string utf8_of(const std::u32string& cps) {
    std::string out;
    for (char32_t c : cps) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// `piece` as it fits on a line of its own with the ";" that may follow it: whole, or its
// start and end around "…", as much of each as fits.
std::string fitted_piece(const std::string& piece, double width_pt, double size) {
    const std::u32string cps = utf8_code_points(piece);
    if (width_of(cps + U";", size) <= width_pt) return piece;
    std::size_t keep = cps.size();
    while (keep > 0) {
        --keep;
        const std::size_t head = (keep + 1) / 2, tail = keep / 2;
        const std::u32string cut =
            cps.substr(0, head) + U"\u2026" + cps.substr(cps.size() - tail) + U";";
        if (width_of(cut, size) <= width_pt) {
            const std::u32string out = cut.substr(0, cut.size() - 1);
            return utf8_of(out);
        }
    }
    return "\u2026";
}

}  // namespace

std::vector<std::string> record_lines(const std::vector<std::string>& pieces, double width_pt,
                                      double size) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& raw : pieces) {
        const std::string piece = fitted_piece(raw, width_pt, size);
        if (line.empty()) {
            line = piece;
            continue;
        }
        const std::string longer = line + "; " + piece;
        if (width_of(utf8_code_points(longer), size) <= width_pt) {
            line = longer;
        } else {
            lines.push_back(line + ";");
            line = piece;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace tovarin
