#pragma once
// Read-only access to the members of a zip archive (an .xlsx package), with limits so that
// a hostile archive (a zip bomb) fails fast instead of filling memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/input_file.h"

namespace tovarin {

struct ZipLimits {
    std::uint64_t max_member_bytes = 256ull << 20;  // uncompressed size of one member
    // Past `ratio_check_after` bytes, a member may not expand more than `max_ratio` times.
    std::uint64_t ratio_check_after = 16ull << 20;
    std::uint64_t max_ratio = 200;
};

// One member of an archive being inflated, read into the caller's buffers.
class ZipMember {
  public:
    ~ZipMember();
    ZipMember(ZipMember&& other) noexcept;
    ZipMember& operator=(ZipMember&&) = delete;
    ZipMember(const ZipMember&) = delete;

    // Up to `size` bytes of the member into `out`; 0 at its end. Throws ReadError when the
    // member is damaged or breaks a limit.
    std::size_t read(char* out, std::size_t size);

  private:
    friend class ZipArchive;
    ZipMember(void* file, std::string name, ZipLimits limits, std::uint64_t compressed)
        : file_(file), name_(std::move(name)), limits_(limits), compressed_(compressed) {}
    void* file_;  // zip_file_t*
    std::string name_;
    ZipLimits limits_;
    std::uint64_t compressed_, total_ = 0;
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
    // Throws ReadError when the member is missing or larger than the limit. Only one member
    // is read at a time, on one thread at a time.
    ZipMember open(const std::string& name) const;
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
