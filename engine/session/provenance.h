#pragma once
// What ties a result to its input: the file and its digest, the rows read and those the
// cleaning set aside (by reason), the program version, the time of the run and the method
// choices. Filled by the caller; the engine only counts the rows.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/study_fields.h"

namespace tovarin {

struct DroppedRows {
    std::string reason;
    std::size_t rows = 0;
};

struct RowCounts {
    std::size_t read = 0;
    std::vector<DroppedRows> dropped;  // kinds with at least one row, in the order of the rules
    std::size_t dropped_total() const;
};

// The cleaning's reasons for the rows of `dose`, `n`, `dead` (numeric values, NaN where a cell
// is missing or unreadable); each row counts under the first rule it fails.
RowCounts count_rows(const std::vector<double>& dose, const std::vector<double>& n,
                     const std::vector<double>& dead);

// The tally once `used` control rows (dose 0) have entered the fits, as under an estimated
// natural mortality: they count as used, not dropped.
RowCounts with_control_rows_used(RowCounts counts, std::size_t used);

// One method choice as the user sees it, e.g. {"Natural mortality", "Ignore"}.
struct MethodChoice {
    std::string name;
    std::string value;
    bool is_default = true;
};

struct Provenance {
    std::string file;  // the input file's name, without its folder
    std::string sha256;
    RowCounts rows;
    std::string version;
    std::string run_time;  // ISO 8601 with the offset from UTC
    std::vector<MethodChoice> choices;
    StudyFields study;  // the study's facts the run was made for; none set by default
};

// The report's provenance line: file, digest, rows, version and time; its pieces joined by
// "; ".
std::vector<std::string> provenance_pieces(const Provenance& p);
std::string provenance_line(const Provenance& p);

// The line under it with every method choice ("Link: Probit; Limits: ..."); empty when none is
// recorded. One line for both would not fit the page. Its pieces ("Link: Probit") joined by "; ".
std::vector<std::string> provenance_choices_pieces(const Provenance& p);
std::string provenance_choices_line(const Provenance& p);

// Label / value rows of the whole record, for the workbook's "About" sheet: the study fields
// that are set first, then the file, its rows, the version, the time and the choices.
std::vector<std::pair<std::string, std::string>> provenance_rows(const Provenance& p);

}  // namespace tovarin
