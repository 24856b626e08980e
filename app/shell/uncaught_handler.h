#pragma once
// The boundary of handlers that catch nothing themselves: an error ends the action without a
// message box and is reported on the standard error stream, like any uncaught handler error.
// The writers behind them are atomic, so nothing already on disk is lost.

#include <exception>
#include <iostream>

namespace tovarin {

template <typename F>
void run_uncaught(const char* handler, F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        std::cerr << "Exception in handler " << handler << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Exception in handler " << handler << std::endl;
    }
}

}  // namespace tovarin
