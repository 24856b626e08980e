// The run's time stamp: SOURCE_DATE_EPOCH fixes it (expected texts from `date -u -d @N`),
// otherwise the local clock with its offset from UTC.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "platform/run_time.h"

namespace tovarin {
namespace {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TEST(RunTime, SourceDateEpochFixesTheStampInUtc) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "1970-01-01T00:00:00+00:00"},
        {"1700000000", "2023-11-14T22:13:20+00:00"},
        {"951825600", "2000-02-29T12:00:00+00:00"},
        {"4102444799", "2099-12-31T23:59:59+00:00"},
    };
    for (const auto& [epoch, text] : cases) {
        set_env("SOURCE_DATE_EPOCH", epoch);
        EXPECT_EQ(run_time_text(), text) << epoch;
    }
    set_env("SOURCE_DATE_EPOCH", nullptr);
}

TEST(RunTime, WithoutAUsableEpochTheClockGivesLocalTimeAndOffset) {
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    for (const char* bad : {"", "soon", "12abc", "-5"}) {
        set_env("SOURCE_DATE_EPOCH", bad);
        EXPECT_TRUE(std::regex_match(run_time_text(), iso)) << '"' << bad << '"';
    }
    set_env("SOURCE_DATE_EPOCH", nullptr);
#ifndef _WIN32
    // POSIX zones: "IST-5:30" is 5 h 30 min east of UTC, "NST3:30" 3 h 30 min west
    const std::pair<const char*, const char*> zones[] = {
        {"IST-5:30", "+05:30"}, {"NST3:30", "-03:30"}, {"UTC0", "+00:00"}};
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    for (const auto& [zone, offset] : zones) {
        set_env("TZ", zone);
        tzset();
        const std::string t = run_time_text();
        EXPECT_EQ(t.substr(t.size() - 6), offset) << zone;
    }
    set_env("TZ", old ? saved.c_str() : nullptr);
    tzset();
#endif
}

TEST(RunTime, OffsetsFormatToTheMinute) {
    std::tm f{};
    f.tm_year = 126;
    f.tm_mon = 11;
    f.tm_mday = 21;
    f.tm_hour = 2;
    f.tm_min = 5;
    f.tm_sec = 9;
    EXPECT_EQ(iso8601(f, 0), "2026-12-21T02:05:09+00:00");
    EXPECT_EQ(iso8601(f, 3600), "2026-12-21T02:05:09+01:00");
    EXPECT_EQ(iso8601(f, -(9 * 3600 + 30 * 60)), "2026-12-21T02:05:09-09:30");
    EXPECT_EQ(iso8601(f, 13 * 3600 + 45 * 60), "2026-12-21T02:05:09+13:45");
}

}  // namespace
}  // namespace tovarin
