#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace tovarin {

// Writes through `write_to(tmp_path)` to a new temporary file beside the file `path` names
// (beside a symbolic link's target, so the link stays a link), gives it the replaced file's
// permissions, flushes it to disk and renames it over the target, then flushes the folder.
// A write-protected target is replaced all the same when its folder may be written, by a file
// as protected. The temporary's name is cut when the target's name leaves no room for it.
// On failure the temporary is removed, the target is untouched and the error propagates; so
// it is on SIGINT, SIGTERM and SIGHUP, which then end the program (see temporary_files.h).
// Errors of its own are WriteError texts naming `path` and the system's reason.
void write_atomically(const std::string& path,
                      const std::function<void(const std::string&)>& write_to);

// The same for bytes already in memory.
void write_file_atomically(const std::string& path, std::string_view bytes);

// The same for contents made in parts: `produce` hands each part, in order, to the sink it is
// given, so a large file is never held whole.
using ByteSink = std::function<void(std::string_view)>;
void write_parts_atomically(const std::string& path,
                            const std::function<void(const ByteSink&)>& produce);

// "Could not write <path>: <the system's text for err>", the writers' one failure text.
std::string write_failure(const std::string& path, int err);

}  // namespace tovarin
