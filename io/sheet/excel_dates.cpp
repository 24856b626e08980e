#include "io/sheet/excel_dates.h"

#include <cctype>
#include <cmath>
#include <cstdint>

namespace tovarin {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool is_builtin_date_format(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

bool is_date_format_code(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {  // quoted literal text
            const auto close = code.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '[') {  // colour, locale, condition or elapsed-time section
            const auto close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {  // escaped, spacing or fill character
            ++i;
        } else {
            switch (std::tolower(static_cast<unsigned char>(c))) {
                case 'd':
                case 'm':
                case 'y':
                case 'h':
                case 's':
                    return true;
                default:
                    break;
            }
        }
    }
    return false;
}

std::optional<DateTime> serial_to_datetime(double serial, bool date1904) {
    // 2958466 is 10000-01-01 in the 1900 system; the 1904 system is 1462 days shorter.
    const double limit = date1904 ? 2958466.0 - 1462.0 : 2958466.0;
    if (!std::isfinite(serial) || serial < 0.0 || serial >= limit) return std::nullopt;
    double whole = std::floor(serial);
    std::int64_t secs = std::llround((serial - whole) * 86400.0);
    if (secs >= 86400) {
        whole += 1.0;
        secs -= 86400;
    }
    auto day = static_cast<std::int64_t>(whole);
    std::int64_t days_since_epoch;
    if (date1904) {
        days_since_epoch = days_from_civil(1904, 1, 1) + day;
    } else if (day >= 61) {
        days_since_epoch = days_from_civil(1899, 12, 30) + day;
    } else if (day == 60) {  // 29 February 1900 never existed
        days_since_epoch = days_from_civil(1900, 2, 28);
    } else {
        days_since_epoch = days_from_civil(1899, 12, 31) + day;
    }
    DateTime dt;
    civil_from_days(days_since_epoch, dt.year, dt.month, dt.day);
    if (dt.year > 9999) return std::nullopt;
    dt.hour = static_cast<int>(secs / 3600);
    dt.minute = static_cast<int>(secs / 60 % 60);
    dt.second = static_cast<int>(secs % 60);
    return dt;
}

namespace {

// Reads exactly `width` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, int width, int& out) {
    if (pos + width > s.size()) return false;
    out = 0;
    for (int i = 0; i < width; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    pos += width;
    return true;
}

bool take(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool parse_time(std::string_view s, std::size_t& pos, DateTime& dt) {
    if (!digits(s, pos, 2, dt.hour) || !take(s, pos, ':') || !digits(s, pos, 2, dt.minute))
        return false;
    if (take(s, pos, ':') && !digits(s, pos, 2, dt.second)) return false;
    if (take(s, pos, '.')) {  // fractional seconds, dropped
        std::size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos == start) return false;
    }
    take(s, pos, 'Z');
    return dt.hour < 24 && dt.minute < 60 && dt.second < 60;
}

}  // namespace

std::optional<DateTime> parse_iso_datetime(std::string_view s, const DateTime& time_base) {
    DateTime dt;
    std::size_t pos = 0;
    if (s.size() >= 5 && s[2] == ':') {
        dt = time_base;
        if (!parse_time(s, pos, dt) || pos != s.size()) return std::nullopt;
        return dt;
    }
    if (!digits(s, pos, 4, dt.year) || !take(s, pos, '-') || !digits(s, pos, 2, dt.month) ||
        !take(s, pos, '-') || !digits(s, pos, 2, dt.day))
        return std::nullopt;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > days_in_month(dt.year, dt.month))
        return std::nullopt;
    if (pos < s.size()) {
        if (!take(s, pos, 'T') && !take(s, pos, ' ')) return std::nullopt;
        if (!parse_time(s, pos, dt)) return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    return dt;
}

}  // namespace tovarin
