#pragma once
// The libzip functions the .xlsx reader calls, through a table: on Linux the library is loaded
// when a workbook is first opened, elsewhere (TOVARIN_LINK_LIBRARIES_DIRECTLY) it is linked.

#include <zip.h>

#include "platform/shared_library.h"

// Each function in use, under its own name.
// clang-format off
#define TOVARIN_LIBZIP_FUNCTIONS(F) \
    F(zip_discard) \
    F(zip_error_code_zip) \
    F(zip_error_fini) \
    F(zip_error_init) \
    F(zip_error_init_with_code) \
    F(zip_error_strerror) \
    F(zip_fclose) \
    F(zip_file_strerror) \
    F(zip_fopen_index) \
    F(zip_fread) \
    F(zip_name_locate) \
    F(zip_open_from_source) \
    F(zip_source_buffer_create) \
    F(zip_source_filep_create) \
    F(zip_source_free) \
    F(zip_stat_index) \
    F(zip_stat_init) \
    F(zip_strerror)
// clang-format on

namespace tovarin {

struct LibzipCalls {
#define TOVARIN_DECLARE(function) decltype(&::function) function;
    TOVARIN_LIBZIP_FUNCTIONS(TOVARIN_DECLARE)
#undef TOVARIN_DECLARE
};

// The table, loaded when first asked for; throws LibraryError while libzip cannot be loaded.
const LibzipCalls& libzip();

#ifndef TOVARIN_LINK_LIBRARIES_DIRECTLY
// The table from the library `soname`; throws LibraryError when it cannot be loaded.
LibzipCalls load_libzip(const char* soname);
#endif

}  // namespace tovarin
