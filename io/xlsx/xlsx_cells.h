#pragma once
// The cell-level parts of an .xlsx package: the shared string table and a worksheet's
// sheetData, read as a stream.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/sheet/cell_grid.h"
#include "io/xlsx/xlsx_styles.h"
#include "io/xlsx/zip_archive.h"

namespace tovarin {

// "B12" -> column 1, row 11 (zero-based). Throws ReadError for a malformed reference or
// one beyond XFD1048576.
void parse_cell_ref(std::string_view ref, std::uint32_t& col, std::uint32_t& row);

// Decodes the _xHHHH_ escapes of spreadsheet text ("_x000D_" is a carriage return).
std::string decode_xml_escapes(std::string_view text);

// The shared strings, rich-text runs joined, phonetic hints left out. Their text is counted
// against the budget of `grid`, the grid the sheet's cells will go to.
std::vector<std::string> read_shared_strings(const ZipArchive& zip, const std::string& part,
                                             CellGrid& grid);

struct SheetContext {
    const std::vector<std::string>* shared_strings;
    const XlsxStyles* styles;
    bool date1904;
    // Plain rows read in chunks (sheet_chunks.h); false reads every byte with the general
    // scanner on the calling thread (the same cells and faults, more slowly).
    bool plain_rows = true;
    std::size_t chunk_bytes = std::size_t{1} << 20;  // the text of one chunk, about
};

// Streams worksheet `part` into `grid`: numbers (dates when their format is a date format),
// shared and inline strings, cached formula results and truth values; error cells and cells
// without a value stay missing.
void read_sheet_cells(const ZipArchive& zip, const std::string& part, const SheetContext& ctx,
                      CellGrid& grid);

}  // namespace tovarin
