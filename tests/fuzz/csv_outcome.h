#pragma once
// What reading a CSV text gave, for the fuzz target that reads the same text two ways: its
// table (as CSV text, with the column kinds) or its error.

#include <optional>
#include <string>

#include "engine/probit/dose_table.h"
#include "io/table_writers.h"
#include "platform/read_error.h"

struct CsvOutcome {
    std::optional<std::string> error;
    std::string table;
};

template <class Read>
CsvOutcome csv_outcome(Read read) {
    CsvOutcome o;
    try {
        const tovarin::DoseTable t = read();
        o.table = tovarin::to_csv_text(t);
        for (const tovarin::Column& c : t.columns) o.table += std::to_string(int(c.kind));
    } catch (const tovarin::ReadError& e) {
        o.error = e.what();
    }
    return o;
}
