#include "platform/run_time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tovarin {

namespace {

bool utc_fields(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return gmtime_s(&out, &t) == 0;
#else
    return gmtime_r(&t, &out) != nullptr;
#endif
}

bool local_fields(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Local time minus UTC, from the two calendars (no time-zone API is portable enough).
long offset_of(const std::tm& local, const std::tm& utc) {
    int days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) days = local.tm_year > utc.tm_year ? 1 : -1;
    return ((days * 24L + (local.tm_hour - utc.tm_hour)) * 60L + (local.tm_min - utc.tm_min)) *
               60L +
           (local.tm_sec - utc.tm_sec);
}

}  // namespace

std::string iso8601(const std::tm& f, long offset_seconds) {
    const char sign = offset_seconds < 0 ? '-' : '+';
    // offsets lie within a day; the bound keeps the text's length known
    const int minutes = static_cast<int>(
        ((offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60) % (24 * 60));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", f.tm_year + 1900,
                  f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, sign, minutes / 60,
                  minutes % 60);
    return text;
}

bool source_date_epoch(std::int64_t& seconds) {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(value, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    seconds = v;
    return true;
}

std::string run_time_text() {
    std::tm utc{}, local{};
    std::int64_t fixed = 0;
    if (source_date_epoch(fixed)) {
        if (utc_fields(static_cast<std::time_t>(fixed), utc)) return iso8601(utc, 0);
    }
    const std::time_t now = std::time(nullptr);
    if (!local_fields(now, local) || !utc_fields(now, utc)) return "";
    return iso8601(local, offset_of(local, utc));
}

}  // namespace tovarin
