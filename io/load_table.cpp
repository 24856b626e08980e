#include "io/load_table.h"

#include <string>

#include "platform/read_error.h"

namespace tovarin {

void add_default_columns(DoseTable& df) {
    bool has_treatment = false, has_replicate = false;
    for (std::size_t i = 0; i < df.columns.size(); ++i) {
        const auto name = df.columns[i].name_text();
        if (!name) {
            throw ReadError("Column " + std::to_string(i + 1) +
                            " has a header that is not text (a number or a date); the first "
                            "row must hold column names.");
        }
        const std::string norm = normalize_name(*name);
        has_treatment = has_treatment || norm == "treatment";
        has_replicate = has_replicate || norm == "replicate";
    }
    // Both columns are made before either is added, so running out of memory leaves the
    // table as it was.
    const std::size_t rows = df.rows();
    std::vector<Column> added;
    if (!has_treatment) {
        added.push_back(Column::constant("treatment", Cell{std::string("Treatment 1")}, rows));
    }
    if (!has_replicate) added.push_back(Column::constant("replicate", Cell{std::string()}, rows));
    df.columns.reserve(df.columns.size() + added.size());
    for (Column& c : added) df.add_column(std::move(c));
}

}  // namespace tovarin
