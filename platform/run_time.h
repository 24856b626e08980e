#pragma once
// The time stamp of a run, ISO 8601 with the offset from UTC.

#include <cstdint>
#include <ctime>
#include <string>

namespace tovarin {

// SOURCE_DATE_EPOCH (whole seconds since 1970-01-01 UTC) when it is set to such a number, so
// tests and reproducible documents can fix the time, shown in UTC; otherwise the local clock
// with its offset.
std::string run_time_text();

// "YYYY-MM-DDThh:mm:ss+hh:mm" of calendar fields and their offset from UTC in seconds.
std::string iso8601(const std::tm& fields, long offset_seconds);

// The value of SOURCE_DATE_EPOCH when it is a whole number of seconds; nothing otherwise.
bool source_date_epoch(std::int64_t& seconds);

}  // namespace tovarin
