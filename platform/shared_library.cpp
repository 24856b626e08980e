#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace tovarin {

namespace {

std::string last_error() {
    const char* text = dlerror();
    return text ? text : "unknown reason";
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The loader leaves errno alone and keeps only the system's text for it, last.
int system_error_in(const std::string& loader_text) {
    for (const int code : {EMFILE, ENFILE, ENOMEM})
        if (ends_with(loader_text, std::string(": ") + std::strerror(code))) return code;
    return 0;
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // Every symbol bound now, so a broken installation fails here and not in the middle of a
    // write; local, so the library's names never stand in for anyone else's.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const std::string reason = last_error();
        throw LibraryError("the library " + soname_ + " cannot be loaded (" + reason + ")",
                           system_error_in(reason));
    }
}

void* SharedLibrary::address(const char* name) const {
    dlerror();
    void* found = dlsym(handle_, name);
    if (!found)
        throw LibraryError("the library " + soname_ + " cannot be used (" + last_error() + ")");
    return found;
}

}  // namespace tovarin
