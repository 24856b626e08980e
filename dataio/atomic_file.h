#pragma once
#include <functional>
#include <string>

namespace tovarin {

// Writes through `write_to(tmp_path)` to a temporary file in the target's folder, then
// replaces `path` with it. On failure the temporary is removed, `path` is untouched and the
// error propagates.
void write_atomically(const std::string& path, const std::function<void(const std::string&)>& write_to);

}  // namespace tovarin
