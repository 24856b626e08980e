#include "cli/text_table.h"

#include <algorithm>
#include <sstream>

namespace tovarin {

namespace {

// Code points that take no column of their own.
bool zero_width(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200B ||
           cp == 0x200D;
}

// The length of the control character at `text[i]`, 0 when there is none there.
std::size_t control_length(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return 1;
    if (b == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
}

bool has_controls(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (control_length(text, i) > 0) return true;
    return false;
}

}  // namespace

std::string terminal_text(std::string_view text) {
    if (!has_controls(text)) return std::string(text);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = control_length(text, i);
        if (len == 0) {
            out += text[i++];
            continue;
        }
        const auto cp = static_cast<unsigned char>(len == 1 ? text[i] : text[i + 1]);
        out += "\\x";
        out += kHex[cp >> 4];
        out += kHex[cp & 0xF];
        i += len;
    }
    return out;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {  // most cells are ASCII: one column a byte
            ++width;
            ++i;
            continue;
        }
        std::size_t len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        len = std::min(len, text.size() - i);
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        for (std::size_t k = 1; k < len; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!zero_width(cp)) ++width;
        i += len;
    }
    return width;
}

void write_text_table(std::ostream& out, const std::vector<std::string>& given_headers,
                      std::size_t rows, const TextCell& given_cell) {
    const std::size_t ncols = given_headers.size();
    if (ncols == 0) {
        out << std::string(rows + 2, '\n');
        return;
    }
    std::vector<std::string> headers;
    for (const std::string& h : given_headers) headers.push_back(terminal_text(h));
    // the cell as shown: its own text, the text the caller formed in `scratch`, or its shown
    // form in `held` when it has controls
    std::string held, scratch;
    const auto shown = [&](std::size_t r, std::size_t c) {
        const std::string_view text = given_cell(r, c, scratch);
        if (!has_controls(text)) return text;
        held = terminal_text(text);
        return std::string_view(held);
    };
    std::vector<std::size_t> widths(ncols);
    for (std::size_t c = 0; c < ncols; ++c) widths[c] = display_width(headers[c]);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < ncols; ++c)
            widths[c] = std::max(widths[c], display_width(shown(r, c)));
    // a line is every column at its width (the last not padded), two blanks apart, and '\n';
    // the lines go out a stretch at a time, so that a long table is never held as one text
    constexpr std::size_t kStretch = std::size_t{1} << 20;
    std::string text;
    const auto add_line = [&](auto&& text_of) {
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::string_view cell = text_of(c);
            if (c > 0) text += "  ";
            text += cell;
            if (c + 1 < ncols) text.append(widths[c] - display_width(cell), ' ');
        }
        text += '\n';
        if (text.size() >= kStretch) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    };
    add_line([&](std::size_t c) { return std::string_view(headers[c]); });
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.emplace_back(w, '-');
    add_line([&](std::size_t c) { return std::string_view(rule[c]); });
    for (std::size_t r = 0; r < rows; ++r) add_line([&](std::size_t c) { return shown(r, c); });
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string render_text_table(const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows) {
    // a row shorter than the header leaves its last cells empty
    std::ostringstream out;
    write_text_table(out, headers, rows.size(), [&](std::size_t r, std::size_t c, std::string&) {
        return c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view();
    });
    return std::move(out).str();
}

}  // namespace tovarin
