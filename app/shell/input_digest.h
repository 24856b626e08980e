#pragma once
// The SHA-256 of an input file as the window loaded it, for the provenance of the exports:
// taken only when an export asks for it, off the event loop. The file's size and modification
// time at loading tell whether its bytes are still the ones read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovarin {

class InputDigest {
  public:
    InputDigest() = default;
    // The file at `path` (UTF-8) as it is now, just after it was loaded.
    explicit InputDigest(const std::string& path);

    // Lower-case hexadecimal digest of the bytes loaded; empty when nothing was loaded, or the
    // file cannot be read or has changed since. Taken at the first call, while the window
    // goes on painting.
    const std::string& text();
    bool taken() const { return digest_.has_value(); }

  private:
    struct Stamp {
        std::uintmax_t size;
        std::filesystem::file_time_type time;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp_of(const std::string& path);

    std::string path_;
    std::optional<Stamp> stamp_;
    std::optional<std::string> digest_;
};

}  // namespace tovarin
