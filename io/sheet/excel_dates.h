#pragma once
// Spreadsheet date handling: which number formats show a date or a time, and how a
// serial day number becomes a calendar date.

#include <optional>
#include <string>
#include <string_view>

#include "engine/probit/dose_table.h"

namespace tovarin {

// Built-in number formats 14-22 and 45-47 are dates or times.
bool is_builtin_date_format(int num_fmt_id);
// A custom format code shows a date or time when it holds a d, m, y, h or s token outside
// quoted text, [...] sections and escaped characters ("yyyy-mm-dd", "h:mm AM/PM").
bool is_date_format_code(std::string_view code);

// Serial day number to a date and time, rounded to the second. The 1900 system keeps the
// phantom 29 February 1900 (serial 60), which is shown as 28 February. Nothing when the
// serial lies outside 0 .. 9999-12-31.
std::optional<DateTime> serial_to_datetime(double serial, bool date1904);

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS[.fff][Z]", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" (the
// latter on `time_base`'s day). Nothing when the text is not such a form.
std::optional<DateTime> parse_iso_datetime(std::string_view text, const DateTime& time_base = {});

}  // namespace tovarin
