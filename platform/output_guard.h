#pragma once
// The rule that keeps an output from replacing a file the run needs: the table it read, or
// another output of the same run. The window's save handlers and the command line both ask
// here, so the two cannot disagree on what counts as the same file.

#include <optional>
#include <string>

namespace tovarin {

// Whether the UTF-8 paths `a` and `b` name one file. When both exist: the same device and
// inode once symbolic links are followed (on Windows the same volume and file index), so a
// second spelling, a symbolic or a hard link all count. Otherwise the same path once links,
// "." and ".." are resolved (on Windows ignoring letter case), so two outputs not yet written
// are compared too.
bool same_file(const std::string& a, const std::string& b);

// "Refusing to write <output>: it is the input file" when writing `output` would replace
// `input`; nothing when `input` is empty or another file.
std::optional<std::string> input_overwrite_refusal(const std::string& output,
                                                   const std::string& input);

}  // namespace tovarin
