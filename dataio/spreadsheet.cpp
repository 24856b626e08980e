#include "dataio/spreadsheet.h"

#include <cctype>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "dataio/input_file.h"
#include "dataio/native_file.h"
#include "dataio/read_error.h"
#include "dataio/xls_reader.h"
#include "dataio/xlsx_reader.h"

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
