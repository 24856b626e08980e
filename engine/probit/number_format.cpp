#include "engine/probit/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tovarin {

namespace {

// printf with one conversion; NaN never carries a sign. std::to_chars with a precision gives
// printf's digits in the C locale at a fraction of its cost.
std::string printf_form(double v, char conversion, int precision) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[512];
    const auto form = conversion == 'g' ? std::chars_format::general : std::chars_format::fixed;
    if (const auto r = std::to_chars(buf, buf + sizeof buf, v, form, precision);
        r.ec == std::errc())
        return std::string(buf, r.ptr);
    const char fmt[] = {'%', '.', '*', conversion, '\0'};
    const int len = std::snprintf(buf, sizeof buf, fmt, precision, v);
    if (len >= 0 && static_cast<std::size_t>(len) < sizeof buf) return std::string(buf, len);
    // only %f of a huge value can need more room
    std::string big(static_cast<std::size_t>(len) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt, precision, v);
    big.resize(static_cast<std::size_t>(len));
    return big;
}

}  // namespace

std::string fmt_g(double v, int significant) { return printf_form(v, 'g', significant); }

std::string fmt_f(double v, int decimals) { return printf_form(v, 'f', decimals); }

std::string fmt_f5_or_g4(double v) {
    std::string fixed = fmt_f(v, 5);
    if (!std::isfinite(v) || v == 0.0) return fixed;
    // the digits from the first one that is not zero on are the significant ones
    int significant = 0;
    bool leading = true;
    for (char ch : fixed) {
        if (ch < '0' || ch > '9') continue;
        if (leading && ch == '0') continue;
        leading = false;
        ++significant;
    }
    return significant >= 3 ? fixed : fmt_g(v, 4);
}

std::string fmt_p(double p) {
    if (std::isnan(p)) return "NA";
    if (p < 1e-16) return "<1e-16";
    if (p < 0.0001) return "<0.0001";
    return fmt_f(p, 4);
}

std::string fmt_p(const std::optional<double>& p) { return p ? fmt_p(*p) : "NA"; }

std::string repr_double(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // shortest round-trip digits, read off the scientific form "d.ddde+XX"
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    const int exponent = std::atoi(sci.c_str() + epos + 1);
    std::string digits;
    for (std::size_t i = 0; i < epos; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int nd = static_cast<int>(digits.size());

    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (exponent + 1 >= nd) {
            out = digits + std::string(static_cast<std::size_t>(exponent + 1 - nd), '0') + ".0";
        } else {
            out = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
        }
    } else {
        out = digits.substr(0, 1);
        if (nd > 1) out += "." + digits.substr(1);
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ebuf;
    }
    return sign + out;
}

std::string fmt_ratio(double v) { return std::isfinite(v) ? fmt_g(v, 4) : "NA"; }

std::string fmt_ratio_ci(double lo, double hi, bool open_sides) {
    if (std::isnan(lo) || std::isnan(hi)) return "NA";
    if (!open_sides && (!std::isfinite(lo) || !std::isfinite(hi))) return "NA";
    return fmt_g(lo, 4) + "\u2013" + fmt_g(hi, 4);
}

}  // namespace tovarin
