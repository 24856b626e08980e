#pragma once
// The boundary of the plot handlers: an error they do not handle ends the action without a
// message box and is reported on the standard error stream, like any uncaught handler error.

#include <exception>
#include <iostream>

namespace tovarin {

template <typename F>
void run_plot_handler(const char* handler, F&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        std::cerr << "Exception in handler " << handler << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Exception in handler " << handler << std::endl;
    }
}

}  // namespace tovarin
