#include "app/shell/input_digest.h"

#include <system_error>

#include "app/shell/off_loop.h"
#include "platform/native_file.h"
#include "platform/sha256.h"

namespace tovarin {

InputDigest::InputDigest(const std::string& path) : path_(path), stamp_(stamp_of(path)) {}

std::optional<InputDigest::Stamp> InputDigest::stamp_of(const std::string& path) {
    std::error_code e1, e2;
    const std::filesystem::path p = native_path(path);
    const std::uintmax_t size = std::filesystem::file_size(p, e1);
    const auto time = std::filesystem::last_write_time(p, e2);
    if (e1 || e2) return std::nullopt;
    return Stamp{size, time};
}

const std::string& InputDigest::text() {
    if (digest_) return *digest_;
    if (!stamp_) return digest_.emplace();
    digest_ = run_off_loop([path = path_, loaded = *stamp_]() -> std::string {
        try {
            std::string digest = file_sha256(path);
            // the bytes read are the ones loaded only if the file is as it was then, after
            // the reading too
            return stamp_of(path) == loaded ? digest : std::string();
        } catch (const std::exception&) {
            return {};
        }
    });
    return *digest_;
}

}  // namespace tovarin
