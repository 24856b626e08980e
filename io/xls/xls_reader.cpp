#include "io/xls/xls_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "io/sheet/cell_grid.h"
#include "io/sheet/sentence_errors.h"
#include "io/sheet/sheet_choice.h"
#include "io/xls/compound_file.h"
#include "io/xls/xls_biff_cells.h"
#include "io/xls/xls_workbook.h"
#include "platform/input_file.h"
#include "platform/native_file.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

// The whole file is held in memory; refuse files far larger than any bioassay table.
constexpr std::uintmax_t kMaxXlsBytes = 256u << 20;

constexpr char kCompoundMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::string workbook_stream(std::string_view file) {
    if (file.size() < 8 || std::memcmp(file.data(), kCompoundMagic, 8) != 0) {
        if (file.substr(0, 4) == std::string_view("PK\x03\x04", 4))
            throw ReadError(
                "the file is not an .xls workbook: it is a zip archive, such as an "
                ".xlsx workbook");
        throw ReadError("the file is not an .xls workbook (it has no compound document header)");
    }
    bool damaged = false;
    // Excel 97 and later name the stream "Workbook", Excel 5.0 and 95 "Book".
    for (std::u16string_view name : {u"Workbook", u"Book"}) {
        CompoundStream s = find_compound_stream(file, name);
        if (s.status == CompoundStream::kFound) return std::move(s.data);
        damaged = damaged || s.status == CompoundStream::kDamaged;
    }
    if (damaged)
        throw ReadError(
            "the file is damaged (its compound document structure is broken or "
            "cut short)");
    if (find_compound_stream(file, u"EncryptedPackage").status == CompoundStream::kFound)
        throw ReadError("the workbook is password-protected");
    throw ReadError(
        "the file holds no Excel workbook (its compound document has no workbook "
        "stream: another Office file, or damaged)");
}

// `file` is dropped once its workbook stream is out, so that the two are held together only
// for a moment.
DoseTable read_workbook(std::string file) {
    const std::string stream = workbook_stream(file);
    std::string().swap(file);
    const XlsWorkbook wb = read_xls_globals(stream);
    std::vector<std::string> names;
    for (const auto& s : wb.worksheets) names.push_back(s.name);
    const std::size_t chosen = choose_sheet(names);
    const XlsSheet& sheet = wb.worksheets[chosen];

    CellGrid grid;  // bounds the cells and their text (a shared string once per cell)
    grid.count_text(wb.shared.text_bytes());
    read_xls_sheet_cells(stream, wb, sheet,
                         [&](BiffCell&& c) { grid.set(c.row, c.col, std::move(c.value)); });
    if (grid.size() == 0) throw ReadError(chosen_sheet_phrase(sheet.name) + " is empty");
    return grid.to_table();
}

// The cells of one worksheet as a table; nothing when it holds none.
std::optional<DoseTable> sheet_table(const std::string& stream, const XlsWorkbook& wb,
                                     const XlsSheet& sheet) {
    CellGrid grid;
    grid.count_text(wb.shared.text_bytes());
    read_xls_sheet_cells(stream, wb, sheet,
                         [&](BiffCell&& c) { grid.set(c.row, c.col, std::move(c.value)); });
    if (grid.size() == 0) return std::nullopt;
    return grid.to_table();
}

std::string file_bytes(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw ReadError("File not found: " + path);
    if (fs::is_directory(st)) throw ReadError(path + " is a folder, not a file.");
    if (!fs::is_regular_file(st)) throw ReadError(path + " is not a regular file.");
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxXlsBytes)
        throw ReadError("The file is larger than 256 MB, more than any .xls workbook holds: " +
                        path);
    std::string bytes;
    {
        const InputFile in = open_input_file(path);
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(in.size, kMaxXlsBytes)));
        const std::size_t got = read_input(in, bytes.data(), bytes.size(), path);
        // a file that has grown since its opening has a byte more to read
        char more = 0;
        const std::size_t beyond = got == bytes.size() ? read_input(in, &more, 1, path) : 0;
        bytes.resize(got);
        check_unchanged(in, got + beyond, path);
    }
    return bytes;
}

DoseTable read_file(const std::string& path) { return read_workbook(file_bytes(path)); }

}  // namespace

DoseTable read_xls(const std::string& path) {
    return with_sentence_errors([&] { return read_file(path); });
}

std::optional<DoseTable> read_xls_sheet(const std::string& path, bool (*named)(std::string_view)) {
    return with_sentence_errors([&]() -> std::optional<DoseTable> {
        const std::string stream = workbook_stream(file_bytes(path));
        const XlsWorkbook wb = read_xls_globals(stream);
        std::vector<std::string> names;
        for (const auto& s : wb.worksheets) names.push_back(s.name);
        if (names.empty()) return std::nullopt;
        const std::size_t table = choose_sheet(names);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (named(names[i])) {
                if (i == table) return std::nullopt;
                return sheet_table(stream, wb, wb.worksheets[i]);
            }
        return std::nullopt;
    });
}

}  // namespace tovarin
