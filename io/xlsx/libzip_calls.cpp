#include "io/xlsx/libzip_calls.h"

namespace tovarin {

#ifdef TOVARIN_LINK_LIBRARIES_DIRECTLY

const LibzipCalls& libzip() {
#define TOVARIN_ADDRESS(function) &::function,
    static const LibzipCalls calls{TOVARIN_LIBZIP_FUNCTIONS(TOVARIN_ADDRESS)};
#undef TOVARIN_ADDRESS
    return calls;
}

#else

LibzipCalls load_libzip(const char* soname) {
    const SharedLibrary lib(soname);
    LibzipCalls calls;
#define TOVARIN_BIND(function) lib.bind(calls.function, #function);
    TOVARIN_LIBZIP_FUNCTIONS(TOVARIN_BIND)
#undef TOVARIN_BIND
    return calls;
}

const LibzipCalls& libzip() {
    static LazyCalls<LibzipCalls> calls([] { return load_libzip(TOVARIN_LIBZIP_SONAME); });
    return calls.get();
}

#endif

}  // namespace tovarin
