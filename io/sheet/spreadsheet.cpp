#include "io/sheet/spreadsheet.h"

#include <cctype>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "io/xls/xls_reader.h"
#include "io/xlsx/xlsx_reader.h"
#include "platform/input_file.h"
#include "platform/native_file.h"
#include "platform/read_error.h"

namespace tovarin {

namespace {

std::string lower_extension(const std::string& path) {
    std::string ext = utf8_path(native_path(path).extension());
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

DoseTable read_spreadsheet(const std::string& path) {
    try {
        if (lower_extension(path) == ".xls") return read_xls(path);
        return read_xlsx(path);
    } catch (const ReadError& e) {
        throw ReadError(naming_file(e.what(), path));
    } catch (const std::bad_alloc&) {
        throw ReadError(out_of_memory_text(path));
    } catch (const std::length_error&) {
        throw ReadError(out_of_memory_text(path));
    }
}

bool is_spreadsheet_path(const std::string& path) {
    const std::string ext = lower_extension(path);
    return ext == ".xlsx" || ext == ".xls";
}

}  // namespace tovarin
