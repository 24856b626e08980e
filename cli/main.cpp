#include <iostream>

#include "cli/cli_app.h"
#include "cli/stdio_output.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? size_t(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    return text;
}

}  // namespace

// Windows hands main() its arguments in the ANSI code page, which cannot spell every file
// name: the arguments are taken from the UTF-16 command line instead, as UTF-8.
int main() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; wide && i < argc; ++i) args.push_back(utf8(wide[i]));
    if (wide) LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    tovarin::StdioOutputBuffer stdout_buffer(stdout);
    std::ostream out(&stdout_buffer);
    // the messages too reach a console as UTF-16
    tovarin::StdioOutputBuffer stderr_buffer(stderr);
    std::ostream err(&stderr_buffer);
    err.setf(std::ios::unitbuf);
    const int status = tovarin::run_cli(int(args.size()), argv.data(), out, err);
    stderr_buffer.finish();
    return status;
}

#else

int main(int argc, char** argv) {
    tovarin::StdioOutputBuffer stdout_buffer(stdout);
    std::ostream out(&stdout_buffer);
    return tovarin::run_cli(argc, argv, out, std::cerr);
}

#endif
