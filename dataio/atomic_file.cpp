#include "dataio/atomic_file.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "dataio/read_error.h"

namespace tovarin {

namespace fs = std::filesystem;

void write_atomically(const std::string& path,
                      const std::function<void(const std::string&)>& write_to) {
    const fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::random_device rd;
    const fs::path tmp =
        dir / ("." + target.filename().string() + ".tmp-" + std::to_string(rd() % 1000000000u));
    try {
        write_to(tmp.string());
        std::error_code ec;
        fs::rename(tmp, target, ec);
        if (ec) throw WriteError("Could not replace " + path + ": " + ec.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
}

}  // namespace tovarin
