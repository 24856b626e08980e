// libFuzzer target: the compound-document and BIFF record readers behind the .xls reader
// stay within their input, whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataio/compound_file.h"
#include "dataio/xls_biff_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto stream = tovarin::compound_file_stream(bytes, u"Workbook"))
        tovarin::xls_formula_and_bool_cells(*stream);
    // The record walker on its own, for inputs that are not compound documents.
    tovarin::xls_formula_and_bool_cells(bytes);
    return 0;
}
