#pragma once
// tovarin-cli: the whole analysis of the desktop program without a window.

#include <ostream>
#include <string>
#include <vector>

namespace tovarin {

// Runs the command line (argv[0] is the program name). Returns the exit status: 0 on
// success, 1 when loading, the analysis, an export or writing to `out` fails, 2 on a usage
// error or an output that would replace the input or the other output.
int run_cli(int argc, char** argv, std::ostream& out, std::ostream& err);
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovarin
