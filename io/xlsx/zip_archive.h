#pragma once
// Read-only access to the members of a zip archive (an .xlsx package), with limits so that
// a hostile archive (a zip bomb) fails fast instead of filling memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/input_file.h"

namespace tovarin {

struct ZipLimits {
    std::uint64_t max_member_bytes = 256ull << 20;  // uncompressed size of one member
    // Past `ratio_check_after` bytes, a member may not expand more than `max_ratio` times.
    std::uint64_t ratio_check_after = 16ull << 20;
    std::uint64_t max_ratio = 200;
};

class ZipArchive {
  public:
    // Throws ReadError when the file cannot be opened or is not a zip archive.
    static ZipArchive open_file(const std::string& path, ZipLimits limits = {});
    // The same from a file already opened (see input_file.h); `path` names it in errors.
    static ZipArchive open_stream(FileHandle file, const std::string& path, ZipLimits limits = {});
    // `bytes` must outlive the archive.
    static ZipArchive open_bytes(std::string_view bytes, ZipLimits limits = {});
    ~ZipArchive();
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&&) = delete;
    ZipArchive(const ZipArchive&) = delete;

    // Member names are matched without regard to case, as package part names are.
    bool contains(const std::string& name) const;
    // Streams the uncompressed member in chunks. Throws ReadError when the member is
    // missing, damaged or breaks a limit.
    void stream(const std::string& name,
                const std::function<void(const char*, std::size_t)>& sink) const;
    std::string read(const std::string& name) const;

  private:
    ZipArchive(void* zip, ZipLimits limits) : zip_(zip), limits_(limits) {}
    void* zip_;  // zip_t*
    ZipLimits limits_;
};

}  // namespace tovarin
