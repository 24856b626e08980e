#pragma once
// The fields of CSV text: a tokenizer over records of RFC 4180 fields (a comma or a semicolon
// between them), and the kind of a field's text. Inline where it runs once per field: the
// loops over records keep a tokenizer's pointers in registers only when its steps are inlined.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/read_error.h"

namespace tovarin::csv {

enum class FieldKind { Empty, Integer, Real, Text };

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Kind of one field and its value when it is a number. Numbers may have blanks around them;
// a number too large for a double is text.
FieldKind classify(std::string_view raw, std::int64_t& iv, double& dv);

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A quoted field: its text, where its field ends, and the line there.
struct QuotedField {
    std::string_view text;  // in the file, or in `scratch` when it had to be put together
    const char* next;
    std::size_t line;
};

// The quoted field whose opening quote is at `p` (on line `line`). Throws ReadError when it is
// never closed.
QuotedField read_quoted_field(const char* p, const char* end, char sep, std::size_t line,
                              std::string& scratch);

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
    Tokenizer(std::string_view text, char sep, std::string& scratch)
        : p_(text.data()),
          end_(text.data() + text.size()),
          sep_(sep),
          ends_(sep == ';' ? kSemicolonEnds.data() : kCommaEnds.data()),
          scratch_(&scratch) {}

    // Where the next record starts.
    const char* position() const { return p_; }

    // Moves to the next record, skipping lines that are empty or hold only blanks. False at
    // the end of the text.
    [[gnu::always_inline]] bool start_record() {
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
    [[gnu::always_inline]] bool next_field(std::string_view& out) {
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
    [[gnu::always_inline]] bool next_number_field(std::string_view& out, FieldKind& kind,
                                                  std::int64_t& iv, double& dv) {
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
        const QuotedField q = read_quoted_field(p_, end_, sep_, line_, *scratch_);
        p_ = q.next;
        line_ = q.line;
        return q.text;
    }

    // only plain values: a copy of a tokenizer is as cheap as its pointers, and the loop over
    // the records keeps them in registers
    const char* p_;
    const char* end_;
    char sep_;
    const bool* ends_;
    std::size_t line_ = 1;
    std::size_t record_line_ = 1;
    std::string* scratch_;
};

}  // namespace tovarin::csv
