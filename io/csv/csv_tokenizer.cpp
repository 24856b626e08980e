#include "io/csv/csv_tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tovarin::csv {

namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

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

std::size_t count_line_breaks(const char* b, const char* e) {
    std::size_t n = 0;
    for (const char* p = b; p < e; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == e || p[1] != '\n'))) ++n;
    }
    return n;
}

}  // namespace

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

QuotedField read_quoted_field(const char* p, const char* end, char sep, std::size_t line,
                              std::string& scratch) {
    const std::size_t start_line = line;
    ++p;  // the opening quote
    const char* content = p;
    bool copied = false;
    std::string_view plain;
    for (;;) {
        const auto* q =
            static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (q == nullptr) {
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

}  // namespace tovarin::csv
