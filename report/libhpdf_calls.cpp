#include "report/libhpdf_calls.h"

namespace tovarin {

#ifdef TOVARIN_LINK_LIBRARIES_DIRECTLY

const LibhpdfCalls& libhpdf() {
#define TOVARIN_ADDRESS(function) &::function,
    static const LibhpdfCalls calls{TOVARIN_LIBHPDF_FUNCTIONS(TOVARIN_ADDRESS)};
#undef TOVARIN_ADDRESS
    return calls;
}

#else

LibhpdfCalls load_libhpdf(const char* soname) {
    const SharedLibrary lib(soname);
    LibhpdfCalls calls;
#define TOVARIN_BIND(function) lib.bind(calls.function, #function);
    TOVARIN_LIBHPDF_FUNCTIONS(TOVARIN_BIND)
#undef TOVARIN_BIND
    return calls;
}

const LibhpdfCalls& libhpdf() {
    static LazyCalls<LibhpdfCalls> calls([] { return load_libhpdf(TOVARIN_LIBHPDF_SONAME); });
    return calls.get();
}

#endif

}  // namespace tovarin
