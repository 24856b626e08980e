// CSV intake: RFC 4180 fields, a header row, and one column kind per column inferred from
// its cells. One pass parses the numbers straight into each column's array (reserved from
// the count of line ends); a second pass, only when a column holds text, reads that column's
// cells as written. A large table costs little more than its numbers.

#include "dataio/csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "dataio/input_file.h"
#include "dataio/read_error.h"
#include "dataio/text_decoding.h"

namespace tovarin {

namespace {

enum class FieldKind { Empty, Integer, Real, Text };

// As many columns as a worksheet has: a wider header is not a table.
constexpr std::size_t kMaxColumns = 16384;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits with an optional point, optional exponent.
// `whole` tells whether it has neither point nor exponent.
bool decimal_syntax(std::string_view s, bool& whole) {
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++digits;
    whole = true;
    if (i < n && s[i] == '.') {
        whole = false;
        ++i;
        while (i < n && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        whole = false;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < n && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == n;
}

// Kind of one field and its value when it is a number. Numbers may have blanks around them;
// a number too large for a double is text.
FieldKind classify(std::string_view raw, std::int64_t& iv, double& dv) {
    if (raw.empty()) return FieldKind::Empty;
    // Fast path for the common cell: up to 18 plain digits, which always fit.
    if (raw.size() <= 18) {
        std::int64_t v = 0;
        std::size_t i = 0;
        while (i < raw.size() && is_digit(raw[i])) v = v * 10 + (raw[i++] - '0');
        if (i == raw.size()) {
            iv = v;
            return FieldKind::Integer;
        }
    }
    std::string_view s = trim_blanks(raw);
    bool whole = false;
    if (!decimal_syntax(s, whole)) return FieldKind::Text;
    if (s.front() == '+') s.remove_prefix(1);
    const char* b = s.data();
    const char* e = b + s.size();
    if (whole) {
        auto r = std::from_chars(b, e, iv);
        if (r.ec == std::errc() && r.ptr == e) return FieldKind::Integer;
    }
    auto r = std::from_chars(b, e, dv);
    if (r.ec == std::errc() && r.ptr == e && std::isfinite(dv)) return FieldKind::Real;
    return FieldKind::Text;
}

std::size_t count_line_breaks(const char* b, const char* e) {
    std::size_t n = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == e || p[1] != '\n'))) ++n;
    }
    return n;
}

// Walks the records and fields of the decoded text.
class Tokenizer {
  public:
    Tokenizer(std::string_view text, char sep)
        : p_(text.data()), end_(text.data() + text.size()), sep_(sep) {}

    // Moves to the next record, skipping lines that are empty or hold only blanks. False at
    // the end of the text.
    bool start_record() {
        for (;;) {
            const char* q = p_;
            while (q < end_ && is_blank(*q)) ++q;
            if (q < end_ && (*q == '\n' || *q == '\r')) {
                p_ = q;
                consume_line_end();
                continue;
            }
            if (q == end_) p_ = q;
            break;
        }
        record_line_ = line_;
        return p_ < end_;
    }

    // Reads the next field of the current record into `out` (valid until the next call).
    // Returns true when it was the record's last field.
    bool next_field(std::string_view& out) {
        if (p_ < end_ && *p_ == '"') {
            out = read_quoted();
        } else {
            const char* b = p_;
            while (p_ < end_ && *p_ != sep_ && *p_ != '\n' && *p_ != '\r') ++p_;
            out = std::string_view(b, static_cast<std::size_t>(p_ - b));
        }
        if (p_ >= end_) return true;
        if (*p_ == sep_) {
            ++p_;
            return false;
        }
        consume_line_end();
        return true;
    }

    std::size_t record_line() const { return record_line_; }

  private:
    void consume_line_end() {
        if (*p_ == '\r') {
            ++p_;
            if (p_ < end_ && *p_ == '\n') ++p_;
        } else {
            ++p_;
        }
        ++line_;
    }

    std::string_view read_quoted() {
        const std::size_t start_line = line_;
        ++p_;  // the opening quote
        const char* content = p_;
        bool copied = false;
        std::string_view plain;
        for (;;) {
            const auto* q =
                static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
            if (q == nullptr) {
                throw ReadError("The quoted field that starts on line " +
                                std::to_string(start_line) + " is never closed.");
            }
            line_ += count_line_breaks(p_, q);
            if (q + 1 < end_ && q[1] == '"') {  // a doubled quote stands for one quote
                if (!copied) scratch_.clear();
                scratch_.append(p_, static_cast<std::size_t>(q + 1 - p_));
                copied = true;
                p_ = q + 2;
                continue;
            }
            if (copied) {
                scratch_.append(p_, static_cast<std::size_t>(q - p_));
            } else {
                plain = std::string_view(content, static_cast<std::size_t>(q - content));
            }
            p_ = q + 1;
            break;
        }
        // Text between the closing quote and the end of the field is kept as written.
        const char* t = p_;
        while (p_ < end_ && *p_ != sep_ && *p_ != '\n' && *p_ != '\r') ++p_;
        if (p_ > t) {
            if (!copied) scratch_.assign(plain);
            scratch_.append(t, static_cast<std::size_t>(p_ - t));
            copied = true;
        }
        return copied ? std::string_view(scratch_) : plain;
    }

    const char* p_;
    const char* end_;
    char sep_;
    std::size_t line_ = 1;
    std::size_t record_line_ = 1;
    std::string scratch_;
};

[[noreturn]] void ragged(std::size_t line, std::size_t fields, std::size_t expected) {
    throw ReadError("Line " + std::to_string(line) + " has " + std::to_string(fields) +
                    (fields == 1 ? " field" : " fields") + ", but the header has " +
                    std::to_string(expected) + ".");
}

// Reads the fields of one record, calling on_field(column, text) for each, and checks its
// width against the header's.
template <class OnField>
void read_record(Tokenizer& tok, std::size_t width, OnField&& on_field) {
    std::string_view field;
    std::size_t col = 0;
    bool last = false;
    while (!last) {
        last = tok.next_field(field);
        if (col < width) on_field(col, field);
        ++col;
    }
    if (col != width) ragged(tok.record_line(), col, width);
}

// Separator: the semicolon when the header line has no comma but at least one semicolon.
char detect_separator(std::string_view text) {
    const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
    if (header.find(',') == std::string_view::npos && header.find(';') != std::string_view::npos) {
        return ';';
    }
    return ',';
}

// Rejects what is plainly not a text table before any parsing.
void check_not_binary(std::string_view bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        throw ReadError(
            "The file is UTF-16 text; save it as CSV in UTF-8 (or a Western code page).");
    }
    // per byte: 2 for NUL, 1 for another control character that text does not hold, else 0
    static constexpr auto kind = [] {
        std::array<unsigned char, 256> k{};
        for (int b = 0; b < 0x20; ++b) k[b] = 1;
        for (const int b : {int{'\t'}, int{'\n'}, int{'\r'}, int{'\f'}, int{'\v'}, 0x1A}) k[b] = 0;
        k[0] = 2;
        return k;
    }();
    std::size_t controls = 0;
    bool nul = false;
    for (char ch : bytes) {
        const unsigned char k = kind[static_cast<unsigned char>(ch)];
        nul = nul || k == 2;
        controls += k & 1;
    }
    if (nul) throw ReadError("The file is not a text table (it holds binary data).");
    if (controls * 100 > bytes.size()) {
        throw ReadError("The file is not a text table (it holds binary data).");
    }
}

// A column's numbers as they are read: whole numbers until an empty field or a real turns
// it real; a text field makes it a text column, whose cells a second pass reads.
struct NumberColumn {
    bool real = false, text = false;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    // a text column's cells as written from the row it turned text at (`text_from`) on
    std::vector<Cell> cells;
    std::size_t text_from = 0;

    void to_real() {
        if (real) return;
        real = true;
        reals.reserve(ints.capacity());
        for (std::int64_t v : ints) reals.push_back(static_cast<double>(v));
        std::vector<std::int64_t>().swap(ints);
    }
    void to_text(std::size_t row, std::size_t rows_hint) {
        text = true;
        text_from = row;
        std::vector<std::int64_t>().swap(ints);
        std::vector<double>().swap(reals);
        cells.reserve(rows_hint > row ? rows_hint - row : 0);
    }
    void add_text(std::string_view f) {
        if (f.empty())
            cells.emplace_back(std::monostate{});
        else
            cells.emplace_back(std::string(f));
    }
};

}  // namespace

namespace {

DoseTable parse_csv(std::string bytes) {
    check_not_binary(bytes);
    std::string text = decode_text(std::move(bytes));
    // A trailing end-of-file mark (Ctrl-Z) from old DOS tools is not part of the table.
    while (!text.empty() && text.back() == '\x1A') text.pop_back();
    const char sep = detect_separator(text);

    // Pass 1: header, row count and column kinds.
    Tokenizer tok(text, sep);
    if (!tok.start_record()) throw ReadError("The file is empty.");
    std::vector<std::string> names;
    {
        std::string_view field;
        bool last = false;
        while (!last) {
            if (names.size() == kMaxColumns) {
                throw ReadError(
                    "The header has more than 16,384 columns, more than a table can "
                    "hold.");
            }
            last = tok.next_field(field);
            names.emplace_back(field);
        }
    }
    const std::size_t width = names.size();
    // Rows cannot outnumber the line ends, nor the text's bytes over the row's least width.
    const std::size_t line_ends =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const std::size_t rows_hint = std::min(line_ends, text.size() / width + 1);
    std::vector<NumberColumn> numbers(width);
    for (NumberColumn& n : numbers) n.ints.reserve(rows_hint);
    std::size_t rows = 0;
    std::int64_t iv = 0;
    double dv = 0;
    bool late_text = false;  // a column that turned text after its first row
    while (tok.start_record()) {
        read_record(tok, width, [&](std::size_t c, std::string_view f) {
            NumberColumn& n = numbers[c];
            if (n.text) {
                n.add_text(f);
                return;
            }
            switch (classify(f, iv, dv)) {
                case FieldKind::Empty:
                    n.to_real();
                    n.reals.push_back(std::numeric_limits<double>::quiet_NaN());
                    break;
                case FieldKind::Integer:
                    if (n.real)
                        n.reals.push_back(static_cast<double>(iv));
                    else
                        n.ints.push_back(iv);
                    break;
                case FieldKind::Real:
                    n.to_real();
                    n.reals.push_back(dv);
                    break;
                case FieldKind::Text:
                    n.to_text(rows, rows_hint);
                    n.add_text(f);
                    late_text = late_text || rows > 0;
                    break;
            }
        });
        ++rows;
    }

    // Pass 2, only for columns that turned text after their first row: the cells above that
    // row as written.
    if (late_text) {
        std::size_t head_rows = 0;
        for (const NumberColumn& n : numbers)
            if (n.text) head_rows = std::max(head_rows, n.text_from);
        std::vector<std::vector<Cell>> heads(width);
        Tokenizer tok2(text, sep);
        tok2.start_record();
        std::string_view field;
        while (!tok2.next_field(field)) {
        }
        for (std::size_t r = 0; r < head_rows && tok2.start_record(); ++r) {
            read_record(tok2, width, [&](std::size_t c, std::string_view f) {
                const NumberColumn& n = numbers[c];
                if (!n.text || r >= n.text_from) return;
                if (f.empty())
                    heads[c].emplace_back(std::monostate{});
                else
                    heads[c].emplace_back(std::string(f));
            });
        }
        for (std::size_t c = 0; c < width; ++c) {
            if (heads[c].empty()) continue;
            std::vector<Cell>& cells = numbers[c].cells;
            heads[c].reserve(heads[c].size() + cells.size());
            std::move(cells.begin(), cells.end(), std::back_inserter(heads[c]));
            cells = std::move(heads[c]);
        }
    }

    std::vector<Column> cols(width);
    for (std::size_t c = 0; c < width; ++c) {
        Column& col = cols[c];
        col.name = names[c];
        NumberColumn& n = numbers[c];
        if (rows == 0 || n.text) {
            col.kind = ColumnKind::Mixed;
            col.cells = std::move(n.cells);
        } else if (n.real) {
            col.kind = ColumnKind::Real;
            col.reals = std::move(n.reals);
        } else {
            col.kind = ColumnKind::Integer;
            col.ints = std::move(n.ints);
        }
    }
    DoseTable table;
    for (auto& c : cols) table.add_column(std::move(c));
    return table;
}

}  // namespace

DoseTable read_csv_text(const std::string& bytes) { return parse_csv(bytes); }

DoseTable read_csv(const std::string& path) {
    try {
        const InputFile in = open_input_file(path);
        return parse_csv(read_whole_file(in, path));
    } catch (const ReadError& e) {
        throw ReadError(naming_file(e.what(), path));
    } catch (const std::bad_alloc&) {
        throw ReadError(out_of_memory_text(path));
    } catch (const std::length_error&) {
        throw ReadError(out_of_memory_text(path));
    }
}

}  // namespace tovarin
