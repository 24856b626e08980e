#pragma once
// SHA-256 digests, so a result can be tied to the exact bytes of its input file: the system's
// own implementation (libcrypto; BCrypt on Windows), which uses the processor's SHA
// instructions where there are some.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tovarin {

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything given so far; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();

  private:
    struct State;  // the library's context
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal digest of a byte string.
std::string sha256_hex(std::string_view bytes);
// Lower-case hexadecimal digest of a file's bytes. Throws ReadError when it cannot be read.
std::string file_sha256(const std::string& path);

}  // namespace tovarin
