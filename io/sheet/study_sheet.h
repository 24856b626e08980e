#pragma once
// A workbook's "Study" sheet: two columns, a field's name and its value, one field a row (a
// heading row such as "Field | Value" is skipped, as is any row whose first cell names no
// field). Shared by the .xlsx and .xls readers.

#include <string>
#include <string_view>

#include "engine/probit/dose_table.h"
#include "engine/session/study_fields.h"
#include "io/formats.h"

namespace tovarin {

// True when `name`, trimmed of blanks and compared without regard to ASCII case, is "Study".
bool is_study_sheet_name(std::string_view name);

// The fields of a sheet read as a table (its first row as the column names).
StudyFields study_from_sheet(const DoseTable& sheet);

// The "Study" sheet of the workbook at `path`, read by the reader that reads the table of
// that kind and name (.xlsx or .xls); no fields for a CSV file, a workbook without one or one
// that cannot be read: the sheet never fails a load.
StudyFields read_study_sheet(const InputKind& kind, const std::string& path);

}  // namespace tovarin
