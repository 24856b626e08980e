#include "platform/input_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "platform/native_file.h"
#include "platform/read_error.h"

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
    in.opened = stamp_of(in.file.get());
    if (in.opened.known) {
        in.size = in.opened.size;
    } else {
        const auto size = fs::file_size(native_path(path), ec);
        in.size = ec ? 0 : static_cast<std::uint64_t>(size);
    }
    return in;
}

FileStamp stamp_of(std::FILE* file) {
    FileStamp stamp;
#ifdef _WIN32
    struct _stat64 st;
    if (_fstat64(_fileno(file), &st) != 0) return stamp;
    stamp.modified_ns = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
#else
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0) return stamp;
#if defined(__APPLE__)
    const timespec& t = st.st_mtimespec;
#else
    const timespec& t = st.st_mtim;
#endif
    stamp.modified_ns = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
    stamp.known = true;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    return stamp;
}

namespace {

void (*g_check_unchanged_hook)(const std::string&) = nullptr;

}  // namespace

void set_check_unchanged_hook(void (*hook)(const std::string& path)) {
    g_check_unchanged_hook = hook;
}

std::string changed_while_read_text(const std::string& path) {
    return path + " changed while it was being read; try again when it is complete";
}

void check_unchanged(const InputFile& in, std::uint64_t bytes_read, const std::string& path) {
    if (g_check_unchanged_hook) g_check_unchanged_hook(path);
    const FileStamp now = stamp_of(in.file.get());
    if (bytes_read != in.size || (in.opened.known && !(now == in.opened)))
        throw ReadError(changed_while_read_text(path));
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
    // a file that has grown since its opening has a byte more to read
    char more = 0;
    const std::size_t beyond = out.size == capacity ? read_on(f, &more, 1, path) : 0;
    check_unchanged(in, out.size + beyond, path);
    return out;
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
