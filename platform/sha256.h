#pragma once
// SHA-256 digests, so a result can be tied to the exact bytes of its input file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovarin {

class Sha256 {
  public:
    Sha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything given so far; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();

  private:
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 8> h_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes
};

// Lower-case hexadecimal digest of a byte string.
std::string sha256_hex(std::string_view bytes);
// Lower-case hexadecimal digest of a file's bytes. Throws ReadError when it cannot be read.
std::string file_sha256(const std::string& path);

}  // namespace tovarin
