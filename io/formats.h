#pragma once
// The one table of formats: the files the program reads (extension, reader, the kind whose
// open command, dialog filter and failure prefix they share) and the summary table's exports
// (extension, writer, button and dialog filter). A new format is its reader or writer in its
// own folder, its include and one row here; the window and the command line pick it up.

#include <string>
#include <string_view>

#include "engine/probit/dose_table.h"
#include "io/csv/csv_reader.h"
#include "io/table_writers.h"
#include "io/xls/xls_reader.h"
#include "io/xlsx/xlsx_reader.h"

namespace tovarin {

// A kind of input file with an open command of its own in the window.
struct InputKind {
    std::string_view name;         // "CSV": a failed load says "Could not load CSV: ..."
    std::string_view filter_name;  // the open dialog's filter, "CSV files"
};
inline constexpr InputKind kCsvInput{"CSV", "CSV files"};
inline constexpr InputKind kExcelInput{"Excel", "Excel files"};

struct InputFormat {
    std::string_view extension;  // lower case, with its dot; matched ignoring case
    const InputKind* kind;
    DoseTable (*read)(const std::string& path);  // throws ReadError
};

// The first row of a kind reads a file of that kind whose name has none of its extensions;
// the first row of all reads a file given to the command line under any other name.
inline constexpr InputFormat kInputFormats[] = {
    {".csv", &kCsvInput, read_csv},
    {".xlsx", &kExcelInput, read_xlsx},
    {".xls", &kExcelInput, read_xls},
};

// The writers as the exports call them: `about` is the provenance, for formats that keep it.
void write_csv_export(const DoseTable& t, const std::string& path, const AboutRows& about);
void write_xlsx_export(const DoseTable& t, const std::string& path, const AboutRows& about);
// The same with the sheets of numbers after "About".
void write_xlsx_numeric_export(const DoseTable& t, const std::string& path, const AboutRows& about,
                               const NumericSheets& sheets);

struct ExportFormat {
    std::string_view extension;    // ".csv": the save dialog's default suffix and pattern
    std::string_view name;         // the window's button, "Export toxicity table (CSV)"
    std::string_view filter_name;  // the save dialog's filter, "CSV"
    bool keeps_provenance;         // its writer is given the provenance rows
    void (*write)(const DoseTable& t, const std::string& path, const AboutRows& about);
    // its writer with the sheets of numbers; null for a format that holds one table only
    void (*write_sheets)(const DoseTable& t, const std::string& path, const AboutRows& about,
                         const NumericSheets& sheets) = nullptr;
};

// In the window's order of buttons; the first row writes a --table of any other extension.
inline constexpr ExportFormat kExportFormats[] = {
    {".csv", "CSV", "CSV", false, write_csv_export},
    {".xlsx", "XLSX", "Excel", true, write_xlsx_export, write_xlsx_numeric_export},
};

// True when `path` ends with `extension`, ignoring letter case.
bool has_extension(std::string_view path, std::string_view extension);

// The input format `path`'s extension names, or nullptr.
const InputFormat* input_format_of(const std::string& path);
// The kind the command line reads `path` as: its extension's, else the first row's.
const InputKind& input_kind_of(const std::string& path);
// Reads `path` as a file of `kind`: through the kind's format its extension names, else the
// kind's first. Throws ReadError naming the file, or saying that memory ran out.
DoseTable read_table_as(const InputKind& kind, const std::string& path);
// "Could not load CSV: ", what a failed load's text starts with.
std::string load_failure_prefix(const InputKind& kind);
// The open dialog's patterns of `kind`: "*.xlsx;*.xls".
std::string filter_patterns(const InputKind& kind);

// A workbook: read_table_as(kExcelInput, path), and whether `path` names one.
DoseTable read_spreadsheet(const std::string& path);
bool is_spreadsheet_path(const std::string& path);

// The export --table OUT writes: the format OUT's extension names, else the first row.
const ExportFormat& export_format_of(const std::string& path);

}  // namespace tovarin
