// Reading the LCx entry into a list of mortality fractions.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "engine/joint/ratios.h"
#include "engine/probit/decimal_text.h"

namespace tovarin {

namespace {

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first piece of the entry that is no number, if any.
std::optional<std::string_view> unreadable_piece(std::string_view rest) {
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trimmed(rest.substr(0, comma));
        if (!piece.empty() && !read_decimal(piece)) return piece;
        if (comma == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(comma + 1);
    }
}

}  // namespace

std::string lcx_fallback_note(const std::string& s) {
    const auto piece = unreadable_piece(s);
    if (!piece) return {};
    return "LCx entry not readable (\"" + std::string(*piece) + "\"): LC50 and LC90 used";
}

std::vector<double> parse_lcx_list(const std::string& s) {
    const std::vector<double> fallback{0.5, 0.9};
    std::vector<double> out;
    std::string_view rest = s;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trimmed(rest.substr(0, comma));
        if (!piece.empty()) {
            const auto v = read_decimal(piece);
            if (!v) return fallback;  // one unreadable piece discards the whole entry
            const double x = *v > 1.0 ? *v / 100.0 : *v;
            if (x >= 0.0001 && x <= 0.9999) out.push_back(x);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out.empty() ? fallback : out;
}

}  // namespace tovarin
