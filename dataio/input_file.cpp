#include "dataio/input_file.h"

#include <algorithm>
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

namespace {

[[noreturn]] void read_failed(const std::string& path) {
    throw ReadError("Cannot read " + path + ": " + std::strerror(errno));
}

// Reads into `to` up to `size` bytes from the current position; the count read.
std::size_t read_on(std::FILE* f, char* to, std::size_t size, const std::string& path) {
    const std::size_t got = std::fread(to, 1, size, f);
    if (std::ferror(f)) read_failed(path);
    return got;
}

}  // namespace

FileBytes read_file_bytes(const InputFile& in, const std::string& path) {
    FileBytes out;
    std::size_t capacity = static_cast<std::size_t>(in.size);
    out.data.reset(new char[capacity]);  // left as it is: the read writes every byte used
    std::FILE* f = in.file.get();
    out.size = read_on(f, out.data.get(), capacity, path);
    if (out.size < capacity) return out;
    // a file that has grown since is read on to its end
    for (;;) {
        char buf[1 << 16];
        const std::size_t more = read_on(f, buf, sizeof buf, path);
        if (more == 0) return out;
        if (out.size + more > capacity) {
            capacity = std::max(out.size + more, capacity * 2);
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::memcpy(larger.get(), out.data.get(), out.size);
            out.data = std::move(larger);
        }
        std::memcpy(out.data.get() + out.size, buf, more);
        out.size += more;
    }
}

std::size_t read_input(const InputFile& in, char* to, std::size_t size, const std::string& path) {
    return read_on(in.file.get(), to, size, path);
}

void rewind_input(const InputFile& in, const std::string& path) {
    if (std::fseek(in.file.get(), 0, SEEK_SET) != 0) read_failed(path);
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
