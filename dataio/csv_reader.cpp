// CSV intake: RFC 4180 fields, a header row, and one column kind per column inferred from
// its cells. One look over the bytes checks that they are text, whether they are UTF-8 and
// counts the line ends; one pass then parses the numbers straight into each column's array
// (reserved from that count), the plain ones as their digits are found; a second pass, only
// when a column turns text below its first row, reads that column's cells above as written.
// A large table costs little more than its numbers.

#include "dataio/csv_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "dataio/input_file.h"
#include "dataio/read_error.h"
#include "dataio/text_decoding.h"
#include "engine/worker_threads.h"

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

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

std::size_t count_line_breaks(const char* b, const char* e) {
    std::size_t n = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == e || p[1] != '\n'))) ++n;
    }
    return n;
}

// Thrown when a quoted field runs past the end of a text that the file goes on after (a piece
// of it): where the field ends is not known yet.
struct PieceEndsInField {};

// A quoted field read from its opening quote at `p` (on line `line`): its text, where its field
// ends, and the line there. `more` tells whether the file goes on after `end`.
struct QuotedField {
    std::string_view text;  // in the file, or in `scratch` when it had to be put together
    const char* next;
    std::size_t line;
};

QuotedField read_quoted_field(const char* p, const char* end, char sep, std::size_t line,
                              std::string& scratch, bool more) {
    const std::size_t start_line = line;
    ++p;  // the opening quote
    const char* content = p;
    bool copied = false;
    std::string_view plain;
    for (;;) {
        const auto* q =
            static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (q == nullptr || (more && q + 1 == end)) {
            if (more) throw PieceEndsInField{};
            throw ReadError("The quoted field that starts on line " + std::to_string(start_line) +
                            " is never closed.");
        }
        line += count_line_breaks(p, q);
        if (q + 1 < end && q[1] == '"') {  // a doubled quote stands for one quote
            if (!copied) scratch.clear();
            scratch.append(p, static_cast<std::size_t>(q + 1 - p));
            copied = true;
            p = q + 2;
            continue;
        }
        if (copied) {
            scratch.append(p, static_cast<std::size_t>(q - p));
        } else {
            plain = std::string_view(content, static_cast<std::size_t>(q - content));
        }
        p = q + 1;
        break;
    }
    // Text between the closing quote and the end of the field is kept as written.
    const char* t = p;
    while (p < end && *p != sep && *p != '\n' && *p != '\r') ++p;
    if (p > t) {
        if (!copied) scratch.assign(plain);
        scratch.append(t, static_cast<std::size_t>(p - t));
        copied = true;
    }
    return {copied ? std::string_view(scratch) : plain, p, line};
}

// Per byte: whether it ends an unquoted field, for each of the two separators.
using FieldEnds = std::array<bool, 256>;
constexpr FieldEnds field_ends(char sep) {
    FieldEnds ends{};
    ends[static_cast<unsigned char>(sep)] = ends['\n'] = ends['\r'] = true;
    return ends;
}
constexpr FieldEnds kCommaEnds = field_ends(','), kSemicolonEnds = field_ends(';');

// Walks the records and fields of the decoded text (`sep` is a comma or a semicolon). Fields
// that had to be put together (from doubled quotes) are held in `scratch`.
class Tokenizer {
  public:
    // `first_line`: the line of the file that `text` starts on; `more`: whether the file goes
    // on after `text` (which then ends after a line feed), so that a quoted field that runs
    // past its end throws PieceEndsInField
    Tokenizer(std::string_view text, char sep, std::string& scratch, std::size_t first_line = 1,
              bool more = false)
        : p_(text.data()),
          end_(text.data() + text.size()),
          sep_(sep),
          more_(more),
          ends_(sep == ';' ? kSemicolonEnds.data() : kCommaEnds.data()),
          line_(first_line),
          scratch_(&scratch) {}

    // Where the next record starts.
    const char* position() const { return p_; }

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
            skip_to_field_end();
            out = std::string_view(b, static_cast<std::size_t>(p_ - b));
        }
        return end_field();
    }

    // next_field for a column of numbers: a field of up to 18 digits, or of digits, a point and
    // digits (15 in all), is read as its value on the way. `kind` is then Integer (`iv`) or
    // Real (`dv`), else Text for a field still to classify. Such a decimal is its digits as a
    // whole number over a power of ten, both exact in a double, so their rounded quotient is
    // the rounded decimal.
    bool next_number_field(std::string_view& out, FieldKind& kind, std::int64_t& iv, double& dv) {
        kind = FieldKind::Text;
        if (p_ < end_ && *p_ == '"') {
            out = read_quoted();
            return end_field();
        }
        const char* b = p_;
        const char* q = p_;
        std::uint64_t v = 0;
        while (q < end_ && is_digit(*q)) v = v * 10 + static_cast<unsigned>(*q++ - '0');
        const auto digits = static_cast<std::size_t>(q - b);
        if (digits > 0 && digits <= 18 && at_field_end(q)) {
            iv = static_cast<std::int64_t>(v);
            kind = FieldKind::Integer;
        } else if (digits > 0 && digits < 16 && q < end_ && *q == '.') {
            const char* f = ++q;
            while (q < end_ && is_digit(*q)) v = v * 10 + static_cast<unsigned>(*q++ - '0');
            const auto decimals = static_cast<std::size_t>(q - f);
            if (decimals > 0 && digits + decimals <= 15 && at_field_end(q)) {
                dv = static_cast<double>(v) / kPow10[decimals];
                kind = FieldKind::Real;
            }
        }
        p_ = q;
        if (kind == FieldKind::Text) skip_to_field_end();
        out = std::string_view(b, static_cast<std::size_t>(p_ - b));
        return end_field();
    }

    std::size_t record_line() const { return record_line_; }
    // The line of the file the tokenizer is on.
    std::size_t line() const { return line_; }

  private:
    bool at_field_end(const char* q) const {
        return q == end_ || ends_[static_cast<unsigned char>(*q)];
    }
    void skip_to_field_end() {
        while (p_ < end_ && !ends_[static_cast<unsigned char>(*p_)]) ++p_;
    }
    // Past the separator or line end after a field; true when it ended the record.
    bool end_field() {
        if (p_ >= end_) return true;
        if (*p_ == sep_) {
            ++p_;
            return false;
        }
        consume_line_end();
        return true;
    }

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
        const QuotedField q = read_quoted_field(p_, end_, sep_, line_, *scratch_, more_);
        p_ = q.next;
        line_ = q.line;
        return q.text;
    }

    // only plain values: a copy of a tokenizer is as cheap as its pointers, and the loop over a
    // stretch keeps them in registers
    const char* p_;
    const char* end_;
    char sep_;
    bool more_;
    const bool* ends_;
    std::size_t line_;
    std::size_t record_line_ = 1;
    std::string* scratch_;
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

void check_not_utf16(std::string_view bytes) {
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                              (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        throw ReadError(
            "The file is UTF-16 text; save it as CSV in UTF-8 (or a Western code page).");
    }
}

// Rejects `size` bytes whose census shows binary data.
void check_census(const ByteCensus& census, std::size_t size) {
    if (census.nul) throw ReadError("The file is not a text table (it holds binary data).");
    if (census.controls * 100 > size) {
        throw ReadError("The file is not a text table (it holds binary data).");
    }
}

// Rejects what is plainly not a text table before any parsing; returns what the look over the
// bytes found.
ByteCensus check_not_binary(std::string_view bytes) {
    check_not_utf16(bytes);
    // in stretches on the worker threads when the file is large (the counts add up the same;
    // no stretch splits a UTF-8 sequence)
    constexpr std::size_t kStretch = 1 << 16;
    ByteCensus census;
    const std::size_t stretches = (bytes.size() + kStretch - 1) / kStretch;
    if (stretches > 4 && worker_threads() > 1) {
        std::vector<std::size_t> starts(stretches + 1, bytes.size());
        for (std::size_t k = 0; k < stretches; ++k)
            starts[k] = k == 0 ? 0 : sequence_start(bytes, k * kStretch);
        std::vector<ByteCensus> parts(stretches);
        for_each_index(stretches, [&](std::size_t k) {
            if (starts[k] < starts[k + 1])
                parts[k] = take_census(bytes.substr(starts[k], starts[k + 1] - starts[k]));
        });
        for (const ByteCensus& part : parts) census.add(part);
    } else {
        census = take_census(bytes);
    }
    check_census(census, bytes.size());
    return census;
}

// The header's fields, from the record `tok` has started.
std::vector<std::string> read_header(Tokenizer& tok) {
    std::vector<std::string> names;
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
    return names;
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
            cells.emplace_back(std::in_place_type<std::string>, f);
    }
};

}  // namespace

namespace {

// The records of one stretch of the text, read into a column each.
struct Block {
    std::vector<NumberColumn> numbers;
    std::size_t rows = 0;
};

// Room in `b` for the rows of a stretch of `bytes` bytes and `line_feeds` line feeds: rows
// cannot outnumber the line ends, nor the bytes over the row's least width. The rows expected.
std::size_t start_block(std::size_t bytes, std::size_t line_feeds, std::size_t width, Block& b) {
    const std::size_t rows_hint = std::min(line_feeds + 1, bytes / width + 1);
    b.numbers.assign(width, NumberColumn{});
    for (NumberColumn& n : b.numbers) n.ints.reserve(rows_hint);
    return rows_hint;
}

// Pass 1 over the records `tok` is at, to the end of its text, into `b` (started with
// start_block, and holding the rows before): each column's numbers until a field that is not
// one, from there on its cells as written.
void read_numbers(Tokenizer& at, std::size_t width, std::size_t rows_hint, Block& b) {
    Tokenizer tok = at;  // a copy of our own, which the loop keeps in registers
    std::size_t rows = b.rows;
    std::int64_t iv = 0;
    double dv = 0;
    std::string_view f;
    while (tok.start_record()) {
        std::size_t col = 0;
        bool last = false;
        while (!last) {
            if (col >= width) {
                last = tok.next_field(f);
                ++col;
                continue;
            }
            NumberColumn& n = b.numbers[col++];
            if (n.text) {
                last = tok.next_field(f);
                n.add_text(f);
                continue;
            }
            FieldKind kind;
            last = tok.next_number_field(f, kind, iv, dv);
            if (kind == FieldKind::Text) kind = classify(f, iv, dv);
            switch (kind) {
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
                    break;
            }
        }
        if (col != width) ragged(tok.record_line(), col, width);
        ++rows;
    }
    at = tok;
    b.rows = rows;
}

// Pass 2, only for the text columns whose cells do not start at the stretch's first row: the
// cells above that row as written (every row where the column held only numbers here).
void read_heads(std::string_view stretch, char sep, std::size_t width,
                const std::vector<bool>& text_column, Block& b) {
    std::size_t head_rows = 0;
    for (std::size_t c = 0; c < width; ++c) {
        NumberColumn& n = b.numbers[c];
        if (!text_column[c]) continue;
        if (!n.text) n.to_text(b.rows, 0);
        head_rows = std::max(head_rows, n.text_from);
    }
    if (head_rows == 0) return;
    std::vector<std::vector<Cell>> heads(width);
    std::string scratch;
    Tokenizer tok(stretch, sep, scratch);
    for (std::size_t r = 0; r < head_rows && tok.start_record(); ++r) {
        read_record(tok, width, [&](std::size_t c, std::string_view f) {
            const NumberColumn& n = b.numbers[c];
            if (!n.text || r >= n.text_from) return;
            if (f.empty())
                heads[c].emplace_back(std::monostate{});
            else
                heads[c].emplace_back(std::in_place_type<std::string>, f);
        });
    }
    for (std::size_t c = 0; c < width; ++c) {
        if (heads[c].empty()) continue;
        std::vector<Cell>& cells = b.numbers[c].cells;
        heads[c].reserve(heads[c].size() + cells.size());
        std::move(cells.begin(), cells.end(), std::back_inserter(heads[c]));
        cells = std::move(heads[c]);
    }
}

// Moves block `k`'s values of column `c` to `out` (at its full size) from `offset` on.
template <class T>
void join(std::vector<Block>& blocks, std::size_t k, std::size_t c, std::size_t offset,
          std::vector<T> NumberColumn::*values, std::vector<T>& out) {
    std::vector<T>& part = blocks[k].numbers[c].*values;
    std::move(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    std::vector<T>().swap(part);
}

// A large body without quotes read as stretches of whole lines on the worker threads (line
// ends then always end records). False when it is not, or when a stretch cannot be read: the
// caller then reads it in one go, which reports the first fault with its line.
bool read_blocks(std::string_view body, char sep, std::size_t width, std::vector<Block>& blocks,
                 std::vector<bool>& text_column) {
    constexpr std::size_t kLeast = 256 * 1024, kStretch = 64 * 1024;
    const auto threads = static_cast<std::size_t>(worker_threads());
    if (threads <= 1 || body.size() < kLeast || body.find('"') != std::string_view::npos)
        return false;
    const std::size_t wanted = std::min(threads * 2, body.size() / kStretch);
    std::vector<std::string_view> stretches;
    std::size_t from = 0;
    for (std::size_t k = 1; k <= wanted && from < body.size(); ++k) {
        std::size_t to = k == wanted ? body.size() : body.size() / wanted * k;
        if (to < from) to = from;
        to = std::min(body.find('\n', to), body.size());
        if (to < body.size()) ++to;  // the line end closes its stretch
        stretches.push_back(body.substr(from, to - from));
        from = to;
    }
    if (stretches.size() < 2) return false;
    blocks.assign(stretches.size(), Block{});
    std::vector<char> failed(stretches.size(), 0);
    for_each_index(stretches.size(), [&](std::size_t k) {
        try {
            std::string scratch;
            Tokenizer tok(stretches[k], sep, scratch);
            const auto line_feeds = static_cast<std::size_t>(
                std::count(stretches[k].begin(), stretches[k].end(), '\n'));
            const std::size_t rows_hint =
                start_block(stretches[k].size(), line_feeds, width, blocks[k]);
            read_numbers(tok, width, rows_hint, blocks[k]);
        } catch (const ReadError&) {
            failed[k] = 1;
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
    for (std::size_t c = 0; c < width; ++c) {
        bool text = false;
        for (const Block& b : blocks) text = text || b.numbers[c].text;
        text_column[c] = text;
    }
    for_each_index(stretches.size(), [&](std::size_t k) {
        read_heads(stretches[k], sep, width, text_column, blocks[k]);
    });
    return true;
}

// The table's columns from the blocks, read in order, and which columns hold text.
std::vector<Column> join_blocks(std::vector<Block>& blocks, const std::vector<bool>& text_column) {
    const std::size_t width = text_column.size();
    std::size_t rows = 0;
    for (const Block& b : blocks) rows += b.rows;
    std::vector<Column> cols(width);
    for (std::size_t c = 0; c < width; ++c) {
        Column& col = cols[c];
        bool real = false;
        for (const Block& b : blocks) real = real || b.numbers[c].real;
        if (rows == 0 || text_column[c]) {
            col.kind = ColumnKind::Mixed;
        } else if (real) {
            for (Block& b : blocks) b.numbers[c].to_real();
            col.kind = ColumnKind::Real;
        } else {
            col.kind = ColumnKind::Integer;
        }
    }
    if (blocks.size() == 1) {
        for (std::size_t c = 0; c < width; ++c) {
            NumberColumn& n = blocks[0].numbers[c];
            if (cols[c].kind == ColumnKind::Mixed)
                cols[c].cells = std::move(n.cells);
            else if (cols[c].kind == ColumnKind::Real)
                cols[c].reals = std::move(n.reals);
            else
                cols[c].ints = std::move(n.ints);
        }
    } else {
        // every column's array made at its full size, then each block's values moved to
        // their place on the worker threads, all columns at once
        for (Column& col : cols) {
            if (col.kind == ColumnKind::Mixed)
                col.cells.resize(rows);
            else if (col.kind == ColumnKind::Real)
                col.reals.resize(rows);
            else
                col.ints.resize(rows);
        }
        // where each block's rows start (blocks hold as many values as rows in every column)
        std::vector<std::size_t> offset(blocks.size(), 0);
        for (std::size_t k = 1; k < blocks.size(); ++k)
            offset[k] = offset[k - 1] + blocks[k - 1].rows;
        for_each_index(width * blocks.size(), [&](std::size_t i) {
            const std::size_t c = i / blocks.size(), k = i % blocks.size();
            Column& col = cols[c];
            if (col.kind == ColumnKind::Mixed)
                join(blocks, k, c, offset[k], &NumberColumn::cells, col.cells);
            else if (col.kind == ColumnKind::Real)
                join(blocks, k, c, offset[k], &NumberColumn::reals, col.reals);
            else
                join(blocks, k, c, offset[k], &NumberColumn::ints, col.ints);
        });
    }
    return cols;
}

DoseTable make_table(std::vector<Column> cols, const std::vector<std::string>& names) {
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c].name = names[c];
    DoseTable table;
    for (auto& c : cols) table.add_column(std::move(c));
    return table;
}

DoseTable parse_csv(std::string_view bytes) {
    const ByteCensus census = check_not_binary(bytes);
    // The text as UTF-8 without a byte-order mark: the bytes themselves unless they are not
    // UTF-8, then read as Windows-1252.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    std::string decoded;
    if (!census.utf8) decoded = windows1252_to_utf8(bytes);
    std::string_view text = census.utf8 ? bytes : std::string_view(decoded);
    // A trailing end-of-file mark (Ctrl-Z) from old DOS tools is not part of the table.
    while (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
    const char sep = detect_separator(text);

    // Pass 1: header, row count and column kinds.
    std::string scratch;
    Tokenizer tok(text, sep, scratch);
    if (!tok.start_record()) throw ReadError("The file is empty.");
    const std::vector<std::string> names = read_header(tok);
    const std::size_t width = names.size();
    const std::string_view body(
        tok.position(), static_cast<std::size_t>(text.data() + text.size() - tok.position()));
    std::vector<Block> blocks;
    std::vector<bool> text_column(width);
    if (!read_blocks(body, sep, width, blocks, text_column)) {
        // one block, read in order on from the header: reported line numbers count from the
        // file's first line
        blocks.assign(1, Block{});
        const std::size_t rows_hint = start_block(body.size(), census.line_feeds, width, blocks[0]);
        read_numbers(tok, width, rows_hint, blocks[0]);
        for (std::size_t c = 0; c < width; ++c) text_column[c] = blocks[0].numbers[c].text;
        read_heads(body, sep, width, text_column, blocks[0]);
    }

    return make_table(join_blocks(blocks, text_column), names);
}

// A large file read in pieces through one buffer, so that its bytes never need memory of their
// own (each new page of memory costs more than reading the file twice): a first pass takes the
// census, a second reads the records, a piece of whole lines at a time. Only a UTF-8 file whose
// pieces end in line feeds outside quoted fields, and whose text columns hold text from their
// first row: for any other, nothing (the caller then reads the file whole). Errors are those
// of reading the file whole.
constexpr std::size_t kPiece = std::size_t{1} << 16;

// The bytes at the end of `bytes` that start a UTF-8 sequence they do not finish.
std::size_t unfinished_sequence(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: its start is further back
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

std::optional<DoseTable> read_in_pieces(const InputFile& in, const std::string& path) {
    const std::unique_ptr<char[]> buf(new char[kPiece]);
    // pass 1: the census, each piece ending where a UTF-8 sequence starts
    ByteCensus census;
    std::size_t total = 0, kept = 0;
    for (bool first = true;; first = false) {
        const std::size_t got = read_input(in, buf.get() + kept, kPiece - kept, path);
        const std::string_view piece(buf.get(), kept + got);
        if (first) check_not_utf16(piece);
        total += got;
        const std::size_t keep = got == 0 ? 0 : unfinished_sequence(piece);
        census.add(take_census(piece.substr(0, piece.size() - keep)));
        std::memmove(buf.get(), buf.get() + piece.size() - keep, keep);
        kept = keep;
        if (got == 0) break;
    }
    check_census(census, total);
    if (!census.utf8) return std::nullopt;

    // pass 2: the header and the records, a piece of whole lines at a time
    rewind_input(in, path);
    std::string scratch;
    std::vector<std::string> names;
    Block block;
    std::size_t rows_hint = 0, line = 1, read = 0;
    char sep = ',';
    kept = 0;
    for (bool first = true;; first = false) {
        const std::size_t got = read_input(in, buf.get() + kept, kPiece - kept, path);
        read += got;
        std::string_view text(buf.get(), kept + got);
        if (first) {
            constexpr std::string_view kBom = "\xEF\xBB\xBF";
            if (text.size() < kBom.size()) return std::nullopt;
            if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
        }
        // whole lines; at the end of the file the rest, but a trailing end-of-file mark
        std::size_t lines = text.size();
        if (got == 0) {
            while (lines > 0 && text[lines - 1] == '\x1A') --lines;
        } else {
            lines = text.rfind('\n');
            if (lines == std::string_view::npos) return std::nullopt;
            ++lines;
        }
        if (first) sep = detect_separator(text.substr(0, lines));
        Tokenizer tok(text.substr(0, lines), sep, scratch, line, got != 0);
        try {
            if (first) {
                if (!tok.start_record()) return std::nullopt;
                names = read_header(tok);
                const auto header = static_cast<std::size_t>(tok.position() - buf.get());
                rows_hint = start_block(total - header, census.line_feeds, names.size(), block);
            }
            read_numbers(tok, names.size(), rows_hint, block);
        } catch (const PieceEndsInField&) {
            return std::nullopt;  // a field with line feeds across pieces
        }
        line = tok.line();
        if (got == 0) break;
        kept = text.size() - lines;
        std::memmove(buf.get(), text.data() + lines, kept);
    }
    if (read != total) return std::nullopt;  // the file changed between the passes
    std::vector<bool> text_column(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        const NumberColumn& n = block.numbers[c];
        if (n.text && n.text_from > 0) return std::nullopt;  // cells above it to read again
        text_column[c] = n.text;
    }
    std::vector<Block> blocks(1);
    blocks[0] = std::move(block);
    return make_table(join_blocks(blocks, text_column), names);
}

}  // namespace

DoseTable read_csv_text(const std::string& bytes) { return parse_csv(bytes); }

DoseTable read_csv(const std::string& path) {
    try {
        const InputFile in = open_input_file(path);
        if (worker_threads() <= 1 && in.size > 4 * kPiece) {
            if (std::optional<DoseTable> table = read_in_pieces(in, path)) return std::move(*table);
            rewind_input(in, path);
        }
        const FileBytes bytes = read_file_bytes(in, path);
        return parse_csv(bytes.view());
    } catch (const ReadError& e) {
        throw ReadError(naming_file(e.what(), path));
    } catch (const std::bad_alloc&) {
        throw ReadError(out_of_memory_text(path));
    } catch (const std::length_error&) {
        throw ReadError(out_of_memory_text(path));
    }
}

}  // namespace tovarin
