#include "io/xlsx/sheet_rows.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "io/xlsx/xlsx_cells.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxCols = 16384;
// Tags and values of plain rows are short; anything longer is left to the general reader.
constexpr std::size_t kMaxTag = 4096;
constexpr std::size_t kMaxValue = 64;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-';
}

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string_view local_name(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class RowReader {
  public:
    RowReader(std::string_view text, std::size_t shared_count)
        : s_(text), shared_count_(shared_count) {}

    void read(PlainRows& out) {
        out.cells.clear();
        out.end = 0;
        out.any_row = false;
        out.last_row = 0;
        for (;;) {
            skip_blanks();
            const std::size_t row_start = pos_;
            const std::size_t kept = out.cells.size();
            if (!row(out)) {
                out.cells.resize(kept);
                out.end = row_start;
                return;
            }
            out.any_row = true;
            out.last_row = row_;
            out.end = pos_;
        }
    }

  private:
    // The attributes named r, s and t (by local name, the first of each), up to > or />.
    struct Attrs {
        std::optional<std::string_view> r, s, t;
        bool self_closing = false;
    };

    bool starts(std::string_view lit) const { return s_.substr(pos_, lit.size()) == lit; }

    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // An element's start `<name` followed by a blank, > or /.
    bool open(std::string_view name) {
        if (s_.size() - pos_ < name.size() + 2 || s_[pos_] != '<' ||
            s_.substr(pos_ + 1, name.size()) != name)
            return false;
        const char after = s_[pos_ + 1 + name.size()];
        if (after != ' ' && after != '\t' && after != '>' && after != '/') return false;
        pos_ += 1 + name.size();
        return true;
    }

    bool attrs(Attrs& a) {
        const std::size_t tag_start = pos_;
        for (;;) {
            if (pos_ - tag_start > kMaxTag) return false;
            const std::size_t before = pos_;
            skip_blanks();
            if (pos_ >= s_.size()) return false;
            if (s_[pos_] == '>') {
                ++pos_;
                return true;
            }
            if (s_[pos_] == '/') {
                if (pos_ + 1 >= s_.size() || s_[pos_ + 1] != '>') return false;
                pos_ += 2;
                a.self_closing = true;
                return true;
            }
            if (pos_ == before) return false;  // attributes need a blank before them
            const std::size_t name_start = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
            if (pos_ == name_start || pos_ + 1 >= s_.size() || s_[pos_] != '=') return false;
            const std::string_view name = s_.substr(name_start, pos_ - name_start);
            ++pos_;
            const char q = s_[pos_];
            if (q != '"' && q != '\'') return false;
            const std::size_t value_start = ++pos_;
            while (pos_ < s_.size() && s_[pos_] != q) {
                const char c = s_[pos_];
                if (c < 0x20 || c > 0x7E || c == '<' || c == '&') return false;
                ++pos_;
            }
            if (pos_ >= s_.size()) return false;
            const std::string_view value = s_.substr(value_start, pos_ - value_start);
            ++pos_;
            const std::string_view local = local_name(name);
            std::optional<std::string_view>* slot = local == "r"   ? &a.r
                                                    : local == "s" ? &a.s
                                                    : local == "t" ? &a.t
                                                                   : nullptr;
            if (slot && !*slot) *slot = value;
        }
    }

    bool row(PlainRows& out) {
        if (!open("row")) return false;
        Attrs a;
        if (!attrs(a) || !a.r || !all_digits(*a.r)) return false;
        std::uint32_t r = 0;
        const auto [p, ec] = std::from_chars(a.r->data(), a.r->data() + a.r->size(), r);
        if (ec != std::errc() || r < 1 || r > kMaxRows) return false;
        row_ = r - 1;
        next_col_ = 0;
        if (a.self_closing) return true;
        for (;;) {
            skip_blanks();
            if (starts("</row>")) {
                pos_ += 6;
                return true;
            }
            if (!cell(out)) return false;
        }
    }

    bool cell(PlainRows& out) {
        if (!open("c")) return false;
        Attrs a;
        if (!attrs(a)) return false;
        PlainCell c{};
        c.row = row_;
        if (a.r) {
            try {
                parse_cell_ref(*a.r, c.col, c.row);
            } catch (const ReadError&) {
                return false;
            }
            row_ = c.row;
        } else {
            c.col = next_col_;
            if (c.col >= kMaxCols) return false;
        }
        next_col_ = c.col + 1;
        // The general reader takes an unknown type as a number; the others are left to it.
        bool shared = false, inline_text = false;
        if (a.t) {
            if (*a.t == "s")
                shared = true;
            else if (*a.t == "inlineStr")
                inline_text = true;
            else if (*a.t == "str" || *a.t == "e" || *a.t == "b" || *a.t == "d")
                return false;
        }
        std::size_t style = 0;
        if (a.s) std::from_chars(a.s->data(), a.s->data() + a.s->size(), style);
        c.style = static_cast<std::uint32_t>(std::min<std::size_t>(style, 0xFFFFFFFFu));
        if (a.self_closing) return true;
        skip_blanks();
        if (starts("</c>")) {
            pos_ += 4;
            return true;
        }
        if (inline_text) return inline_string(c, out);
        if (!starts("<v>")) return false;
        pos_ += 3;
        const std::size_t from = pos_;
        while (pos_ < s_.size() && pos_ - from <= kMaxValue && is_number_char(s_[pos_])) ++pos_;
        const std::string_view v = s_.substr(from, pos_ - from);
        if (!starts("</v>")) return false;
        pos_ += 4;
        skip_blanks();
        if (!starts("</c>")) return false;
        pos_ += 4;
        if (shared) {
            if (!all_digits(v)) return false;
            std::size_t idx = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), idx);
            if (ec != std::errc() || idx >= shared_count_) return false;
            c.shared = static_cast<std::uint32_t>(idx);
        } else {
            if (v.empty()) return true;  // a number cell without a value holds nothing
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), c.number);
            if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(c.number))
                return false;
            c.shared = PlainCell::kNumber;
        }
        out.cells.push_back(c);
        return true;
    }

    // <is><t ...>text</t></is></c>, the text plain ASCII (no markup, entities or control
    // characters but tabs), or <t/>.
    bool inline_string(PlainCell& c, PlainRows& out) {
        if (!starts("<is>")) return false;
        pos_ += 4;
        skip_blanks();
        if (!open("t")) return false;
        Attrs a;
        if (!attrs(a)) return false;
        const std::size_t from = pos_;
        if (!a.self_closing) {
            while (pos_ < s_.size() && pos_ - from <= kMaxTag) {
                const char ch = s_[pos_];
                if (ch == '<' || ch == '&' || ch == ']' || (ch < 0x20 && ch != '\t') ||
                    static_cast<unsigned char>(ch) >= 0x80)
                    break;
                ++pos_;
            }
            if (!starts("</t>")) return false;
        }
        c.shared = PlainCell::kInline;
        c.text_at = static_cast<std::uint32_t>(from);
        c.text_size = static_cast<std::uint32_t>(pos_ - from);
        if (!a.self_closing) pos_ += 4;
        skip_blanks();
        if (!starts("</is>")) return false;
        pos_ += 5;
        skip_blanks();
        if (!starts("</c>")) return false;
        pos_ += 4;
        out.cells.push_back(c);
        return true;
    }

    std::string_view s_;
    std::size_t shared_count_;
    std::size_t pos_ = 0;
    std::uint32_t row_ = 0, next_col_ = 0;
};

}  // namespace

void read_plain_rows(std::string_view text, std::size_t shared_count, PlainRows& out) {
    RowReader(text, shared_count).read(out);
}

}  // namespace tovarin
