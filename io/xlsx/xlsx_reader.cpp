#include "io/xlsx/xlsx_reader.h"

#include <cstdio>
#include <cstring>

#include "io/sheet/cell_grid.h"
#include "io/sheet/sentence_errors.h"
#include "io/sheet/sheet_choice.h"
#include "io/xlsx/xlsx_cells.h"
#include "io/xlsx/xlsx_package.h"
#include "io/xlsx/xlsx_styles.h"
#include "io/xlsx/zip_archive.h"
#include "platform/input_file.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

// The signature of a compound document: a legacy .xls or an encrypted workbook.
constexpr char kCompoundMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// The cells of worksheet part `sheet` of the package.
CellGrid& read_sheet_grid(const ZipArchive& zip, const XlsxParts& parts, const std::string& sheet,
                          SheetReading how, CellGrid& grid, std::vector<std::string>& shared) {
    XlsxStyles styles;
    if (!parts.styles.empty()) styles = XlsxStyles::parse(parts.styles, zip.read(parts.styles));
    if (!parts.shared_strings.empty())
        shared = read_shared_strings(zip, parts.shared_strings, grid);
    const SheetContext ctx{&shared, &styles, parts.date1904, how == SheetReading::PlainRows};
    read_sheet_cells(zip, sheet, ctx, grid);
    return grid;
}

DoseTable read_package(const ZipArchive& zip, SheetReading how) {
    const XlsxParts parts = locate_xlsx_parts(zip);
    XlsxStyles styles;
    if (!parts.styles.empty()) styles = XlsxStyles::parse(parts.styles, zip.read(parts.styles));
    CellGrid grid;
    std::vector<std::string> shared;
    if (!parts.shared_strings.empty())
        shared = read_shared_strings(zip, parts.shared_strings, grid);
    const SheetContext ctx{&shared, &styles, parts.date1904, how == SheetReading::PlainRows};
    read_sheet_cells(zip, parts.sheet, ctx, grid);
    if (grid.size() == 0) throw ReadError(chosen_sheet_phrase(parts.sheet_name) + " is empty.");
    return grid.to_table();
}

DoseTable read_file(const std::string& path) {
    InputFile in = open_input_file(path);
    char head[8] = {};
    if (std::fread(head, 1, sizeof head, in.file.get()) == sizeof head &&
        std::memcmp(head, kCompoundMagic, 8) == 0)
        throw ReadError(
            "the file is not an .xlsx workbook: it is a legacy .xls workbook or an "
            "encrypted one");
    std::rewind(in.file.get());
    const ZipArchive zip = ZipArchive::open_stream(std::move(in.file), path);
    return read_package(zip, SheetReading::PlainRows);
}

}  // namespace

DoseTable read_xlsx(const std::string& path) {
    return with_sentence_errors([&] { return read_file(path); });
}

std::optional<DoseTable> read_xlsx_sheet(const std::string& path, bool (*named)(std::string_view)) {
    return with_sentence_errors([&]() -> std::optional<DoseTable> {
        InputFile in = open_input_file(path);
        const ZipArchive zip = ZipArchive::open_stream(std::move(in.file), path);
        const XlsxParts parts = locate_xlsx_parts(zip);
        for (const auto& [name, target] : parts.worksheets) {
            if (!named(name)) continue;
            const std::string part = resolve_part_path(parts.workbook, target);
            if (part == parts.sheet || !zip.contains(part)) return std::nullopt;
            CellGrid grid;
            std::vector<std::string> shared;
            read_sheet_grid(zip, parts, part, SheetReading::Scanner, grid, shared);
            if (grid.size() == 0) return std::nullopt;
            return grid.to_table();
        }
        return std::nullopt;
    });
}

DoseTable read_xlsx_bytes(std::string_view bytes, SheetReading how) {
    return with_sentence_errors([&] {
        const ZipArchive zip = ZipArchive::open_bytes(bytes);
        return read_package(zip, how);
    });
}

}  // namespace tovarin
