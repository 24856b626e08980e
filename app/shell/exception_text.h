#pragma once
// The user's message of a caught failure, for the dialogs that show it.

#include <QString>
#include <exception>

namespace tovarin {

// The text of `e` when it is a std::exception; empty for anything else.
inline QString what_of(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QString();
    }
}

}  // namespace tovarin
