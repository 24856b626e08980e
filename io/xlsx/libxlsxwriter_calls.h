#pragma once
// The libxlsxwriter functions the .xlsx writer calls, through a table: on Linux the library is
// loaded when a workbook is first written, elsewhere (TOVARIN_LINK_LIBRARIES_DIRECTLY) linked.

#include <xlsxwriter.h>

#include "platform/shared_library.h"

// Each function in use, under its own name.
// clang-format off
#define TOVARIN_LIBXLSXWRITER_FUNCTIONS(F) \
    F(format_set_align) \
    F(format_set_bold) \
    F(format_set_border) \
    F(lxw_strerror) \
    F(workbook_add_format) \
    F(workbook_add_worksheet) \
    F(workbook_close) \
    F(workbook_new_opt) \
    F(workbook_validate_sheet_name) \
    F(worksheet_write_boolean) \
    F(worksheet_write_number) \
    F(worksheet_write_string)
// clang-format on

namespace tovarin {

struct LibxlsxwriterCalls {
#define TOVARIN_DECLARE(function) decltype(&::function) function;
    TOVARIN_LIBXLSXWRITER_FUNCTIONS(TOVARIN_DECLARE)
#undef TOVARIN_DECLARE
};

// The table, loaded when first asked for; throws LibraryError while libxlsxwriter cannot be loaded.
const LibxlsxwriterCalls& libxlsxwriter();

#ifndef TOVARIN_LINK_LIBRARIES_DIRECTLY
// The table from the library `soname`; throws LibraryError when it cannot be loaded.
LibxlsxwriterCalls load_libxlsxwriter(const char* soname);
#endif

}  // namespace tovarin
