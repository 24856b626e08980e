#pragma once
// The libharu functions the PDF writer calls (font metrics), through a table: on Linux the
// library is loaded when a report is first written, elsewhere (TOVARIN_LINK_LIBRARIES_DIRECTLY)
// it is linked.

#include <hpdf.h>

#include "dataio/shared_library.h"

// Each function in use, under its own name.
#define TOVARIN_LIBHPDF_FUNCTIONS(F) \
    F(HPDF_Font_TextWidth) F(HPDF_Free) F(HPDF_GetFont) F(HPDF_New) F(HPDF_SetCompressionMode)

namespace tovarin {

struct LibhpdfCalls {
#define TOVARIN_DECLARE(function) decltype(&::function) function;
    TOVARIN_LIBHPDF_FUNCTIONS(TOVARIN_DECLARE)
#undef TOVARIN_DECLARE
};

// The table, loaded when first asked for; throws LibraryError while libhpdf cannot be loaded.
const LibhpdfCalls& libhpdf();

#ifndef TOVARIN_LINK_LIBRARIES_DIRECTLY
// The table from the library `soname`; throws LibraryError when it cannot be loaded.
LibhpdfCalls load_libhpdf(const char* soname);
#endif

}  // namespace tovarin
