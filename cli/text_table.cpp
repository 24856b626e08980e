#include "cli/text_table.h"

#include <algorithm>

#include "platform/worker_threads.h"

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
    const std::vector<std::string>& given_headers, std::size_t rows,
    const std::function<std::string_view(std::size_t, std::size_t)>& given_cell) {
    const std::size_t ncols = given_headers.size();
    if (ncols == 0) return std::string(rows + 2, '\n');
    std::vector<std::string> headers;
    for (const std::string& h : given_headers) headers.push_back(terminal_text(h));
    // the rows in blocks on the worker threads: every cell's width measured once, then each
    // line written at its own place in the text
    constexpr std::size_t kBlock = 64;
    const std::size_t blocks = (rows + kBlock - 1) / kBlock;
    std::vector<std::size_t> cell_widths(rows * ncols), row_bytes(rows);
    std::vector<std::vector<std::size_t>> block_widths(blocks, std::vector<std::size_t>(ncols));
    // the few cells that hold control characters, in their shown form: by block, in cell order
    std::vector<std::vector<std::pair<std::size_t, std::string>>> shown(blocks);
    for_each_index(blocks, [&](std::size_t b) {
        for (std::size_t r = b * kBlock; r < std::min(rows, (b + 1) * kBlock); ++r) {
            for (std::size_t c = 0; c < ncols; ++c) {
                std::string_view text = given_cell(r, c);
                if (has_controls(text)) {
                    shown[b].emplace_back(r * ncols + c, terminal_text(text));
                    text = shown[b].back().second;
                }
                const std::size_t w = display_width(text);
                cell_widths[r * ncols + c] = w;
                block_widths[b][c] = std::max(block_widths[b][c], w);
                row_bytes[r] += text.size() - w;  // bytes beyond one per column taken
            }
        }
    });
    std::vector<std::size_t> widths(ncols);
    for (std::size_t c = 0; c < ncols; ++c) widths[c] = display_width(headers[c]);
    for (const auto& bw : block_widths)
        for (std::size_t c = 0; c < ncols; ++c) widths[c] = std::max(widths[c], bw[c]);
    // a line is every column at its width (the last not padded), two blanks apart, and '\n'
    std::size_t padded = 0;
    for (std::size_t c = 0; c + 1 < ncols; ++c) padded += widths[c] + 2;
    auto write_line = [&](char* at, auto&& text_of, const std::size_t* cell_width) {
        for (std::size_t c = 0; c < ncols; ++c) {
            const std::string_view text = text_of(c);
            if (c > 0) {
                *at++ = ' ';
                *at++ = ' ';
            }
            at = std::copy(text.begin(), text.end(), at);
            const std::size_t w = cell_width ? cell_width[c] : display_width(text);
            if (c + 1 < ncols) at = std::fill_n(at, widths[c] - w, ' ');
        }
        *at++ = '\n';
        return at;
    };
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.emplace_back(w, '-');
    // where each line starts: the header's and the rule's first, measured the same way
    std::size_t header_bytes = 0;
    for (const std::string& h : headers) header_bytes += h.size() - display_width(h);
    const std::size_t header_line = padded + display_width(headers.back()) + header_bytes + 1;
    std::vector<std::size_t> start(rows + 1, header_line + padded + widths.back() + 1);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t last = cell_widths[r * ncols + ncols - 1];
        start[r + 1] = start[r] + padded + last + row_bytes[r] + 1;
    }
    std::string out(start[rows], ' ');
    char* const rule_line = write_line(
        out.data(), [&](std::size_t c) { return std::string_view(headers[c]); }, nullptr);
    write_line(
        rule_line, [&](std::size_t c) { return std::string_view(rule[c]); }, nullptr);
    for_each_index(blocks, [&](std::size_t b) {
        std::size_t next_shown = 0;
        const auto cell = [&](std::size_t r, std::size_t c) {
            const auto& block = shown[b];
            if (next_shown < block.size() && block[next_shown].first == r * ncols + c)
                return std::string_view(block[next_shown++].second);
            return given_cell(r, c);
        };
        for (std::size_t r = b * kBlock; r < std::min(rows, (b + 1) * kBlock); ++r)
            write_line(
                out.data() + start[r], [&](std::size_t c) { return cell(r, c); },
                &cell_widths[r * ncols]);
    });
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
