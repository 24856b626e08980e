#pragma once
// Where the parts of an .xlsx package are: the workbook, the worksheet to read (see
// sheet_choice.h), the shared strings and the style sheet, found through the package's
// relationship parts.

#include <string>
#include <utility>
#include <vector>

#include "io/xlsx/zip_archive.h"

namespace tovarin {

struct XlsxParts {
    std::string workbook;        // "xl/workbook.xml"
    std::string sheet;           // the worksheet "Data", else the first one
    std::string sheet_name;      // its name as the workbook shows it
    std::string shared_strings;  // empty when the workbook has none
    std::string styles;          // empty when the workbook has none
    bool date1904 = false;       // serials count from 1904-01-01
    // every worksheet's name and relationship target (not resolved), in workbook order
    std::vector<std::pair<std::string, std::string>> worksheets;
};

// Throws ReadError when the package has no workbook or no worksheet, or a relationship
// points outside the package.
XlsxParts locate_xlsx_parts(const ZipArchive& zip);

// Resolves `target` (a relationship's Target) against the folder of part `source`:
// ("xl/workbook.xml", "worksheets/sheet1.xml") -> "xl/worksheets/sheet1.xml". Throws
// ReadError when the path leaves the package.
std::string resolve_part_path(const std::string& source, const std::string& target);

}  // namespace tovarin
