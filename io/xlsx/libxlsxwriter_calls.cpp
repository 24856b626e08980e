#include "io/xlsx/libxlsxwriter_calls.h"

namespace tovarin {

#ifdef TOVARIN_LINK_LIBRARIES_DIRECTLY

const LibxlsxwriterCalls& libxlsxwriter() {
#define TOVARIN_ADDRESS(function) &::function,
    static const LibxlsxwriterCalls calls{TOVARIN_LIBXLSXWRITER_FUNCTIONS(TOVARIN_ADDRESS)};
#undef TOVARIN_ADDRESS
    return calls;
}

#else

LibxlsxwriterCalls load_libxlsxwriter(const char* soname) {
    const SharedLibrary lib(soname);
    LibxlsxwriterCalls calls;
#define TOVARIN_BIND(function) lib.bind(calls.function, #function);
    TOVARIN_LIBXLSXWRITER_FUNCTIONS(TOVARIN_BIND)
#undef TOVARIN_BIND
    return calls;
}

const LibxlsxwriterCalls& libxlsxwriter() {
    static LazyCalls<LibxlsxwriterCalls> calls(
        [] { return load_libxlsxwriter(TOVARIN_LIBXLSXWRITER_SONAME); });
    return calls.get();
}

#endif

}  // namespace tovarin
