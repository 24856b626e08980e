#include "engine/probit/decimal_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tovarin {

namespace {

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The plain decimal grammar: digits with an optional point, then an optional exponent.
bool is_plain_decimal(std::string_view s) {
    std::size_t i = 0, digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == s.size();
}

bool equals_word(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return true;
}

// Rough base-10 order of a plain decimal text, only to tell overflow from underflow.
long decimal_order(std::string_view s) {
    long order = 0;
    std::size_t i = 0;
    bool seen_nonzero = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        if (s[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++order;
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; !seen_nonzero && i < s.size() && s[i] == '0'; ++i) --order;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        long exp = 0;
        for (; i < s.size(); ++i) exp = std::min(exp * 10 + (s[i] - '0'), 100000L);
        order += neg ? -exp : exp;
    }
    return order;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    if (equals_word(text, "inf") || equals_word(text, "infinity")) {
        value = INFINITY;
    } else if (equals_word(text, "nan")) {
        value = NAN;
    } else {
        if (!is_plain_decimal(text)) return std::nullopt;
        auto res = std::from_chars(text.data(), text.data() + text.size(), value);
        // Out of range: overflow reads as infinity, underflow as zero.
        if (res.ec == std::errc::result_out_of_range) {
            value = decimal_order(text) > 0 ? INFINITY : 0.0;
        } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

}  // namespace tovarin
