#include "dataio/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "dataio/native_file.h"
#include "dataio/read_error.h"

namespace tovarin {

std::FILE* open_file_for_reading(const std::string& path) { return open_file(path, "rb"); }

InputFile open_input_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(native_path(path), ec);
    if (!fs::exists(st)) throw ReadError("File not found: " + path);
    if (fs::is_directory(st)) throw ReadError(path + " is a folder, not a file.");
    if (!fs::is_regular_file(st))
        throw ReadError("Cannot read " + path + ": it is " + file_kind_text(st) +
                        ", not a regular file.");
    InputFile in;
    in.file.reset(open_file_for_reading(path));
    if (!in.file) throw ReadError("Cannot open " + path + ": " + std::strerror(errno));
    const auto size = fs::file_size(native_path(path), ec);
    in.size = ec ? 0 : static_cast<std::uint64_t>(size);
    return in;
}

std::string read_whole_file(const InputFile& in, const std::string& path) {
    // straight into the string, at the size the file had when opened; a file that has grown
    // since is read on to its end, one that has shrunk is cut where it ended
    std::string bytes(static_cast<std::size_t>(in.size), '\0');
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.file.get());
    if (got == bytes.size()) {
        char buf[1 << 16];
        for (;;) {
            const std::size_t more = std::fread(buf, 1, sizeof buf, in.file.get());
            bytes.append(buf, more);
            if (more < sizeof buf) break;
        }
        got = bytes.size();
    }
    if (std::ferror(in.file.get()))
        throw ReadError("Cannot read " + path + ": " + std::strerror(errno));
    bytes.resize(got);
    return bytes;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    while (v >= 1024 && u < 3) v /= 1024, ++u;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

std::string out_of_memory_text(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::string text = "not enough memory to read " + path;
    if (!ec) text += " (" + size_text(static_cast<std::uint64_t>(size)) + ")";
    return text;
}

std::string naming_file(std::string reason, const std::string& path) {
    if (path.empty() || reason.find(path) != std::string::npos) return reason;
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason + ": " + path;
}

std::string load_failure_text(const std::exception& e, const std::string& path) {
    if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e))
        return out_of_memory_text(path);
    return e.what();
}

}  // namespace tovarin
