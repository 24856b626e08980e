#pragma once
// The boundary of handlers that catch nothing themselves: an error ends the action without a
// message box and is reported on the standard error stream, like any uncaught handler error
// (and, on Windows, to a debugger, since a windowed program has no console).
// The writers behind them are atomic, so nothing already on disk is lost.

#include <exception>
#include <string>

#include "platform/console_text.h"

namespace tovarin {

template <typename F>
void run_uncaught(const char* handler, F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        report_error_line(std::string("Exception in handler ") + handler + ": " + e.what());
    } catch (...) {
        report_error_line(std::string("Exception in handler ") + handler);
    }
}

}  // namespace tovarin
