#include "cli/text_table.h"

#include <algorithm>

namespace tovarin {

namespace {

// Code points that take no column of their own.
bool zero_width(char32_t cp) {
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200B ||
           cp == 0x200D;
}

}  // namespace

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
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

std::string render_text_table(
    const std::vector<std::string>& headers, std::size_t rows,
    const std::function<std::string_view(std::size_t, std::size_t)>& cell) {
    const std::size_t ncols = headers.size();
    // every cell's width, measured once
    std::vector<std::size_t> widths(ncols), cell_widths;
    cell_widths.reserve(rows * ncols);
    std::size_t bytes = 0;
    for (std::size_t c = 0; c < ncols; ++c) widths[c] = display_width(headers[c]);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::string_view text = cell(r, c);
            const std::size_t w = display_width(text);
            cell_widths.push_back(w);
            widths[c] = std::max(widths[c], w);
            bytes += text.size();
        }
    }
    std::size_t line_width = 0;
    for (std::size_t w : widths) line_width += w + 2;
    std::string out;
    out.reserve(bytes + (rows + 2) * (line_width + 1));
    auto line = [&](auto&& text_of, const std::size_t* cell_width) {
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::string_view text = text_of(c);
            if (c > 0) out += "  ";
            out += text;
            const std::size_t w = cell_width ? cell_width[c] : display_width(text);
            if (c + 1 < ncols) out.append(widths[c] - w, ' ');
        }
        out += '\n';
    };
    line([&](std::size_t c) { return std::string_view(headers[c]); }, nullptr);
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.emplace_back(w, '-');
    line([&](std::size_t c) { return std::string_view(rule[c]); }, nullptr);
    for (std::size_t r = 0; r < rows; ++r)
        line([&](std::size_t c) { return cell(r, c); }, &cell_widths[r * ncols]);
    return out;
}

std::string render_text_table(const std::vector<std::string>& headers,
                              const std::vector<std::vector<std::string>>& rows) {
    // a row shorter than the header leaves its last cells empty
    return render_text_table(headers, rows.size(), [&](std::size_t r, std::size_t c) {
        return c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view();
    });
}

}  // namespace tovarin
