#pragma once
// Screenshot tests started by the test runner run again under a private X server of the given
// screen ("1366x768x24") when xvfb-run and Xvfb are installed; otherwise they go on here.

#include <QStandardPaths>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace tovarin::shell_testing {

inline void rerun_under_xvfb(int argc, char** argv, const char* screen) {
#ifdef __linux__
    if (std::getenv("TOVARIN_UNDER_XVFB") || QStandardPaths::findExecutable("xvfb-run").isEmpty() ||
        QStandardPaths::findExecutable("Xvfb").isEmpty())
        return;
    setenv("TOVARIN_UNDER_XVFB", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::string screen_arg = std::string("-screen 0 ") + screen;
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"), screen_arg.data()};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    // exec failed: go on in this process
#else
    (void)argc;
    (void)argv;
    (void)screen;
#endif
}

}  // namespace tovarin::shell_testing
