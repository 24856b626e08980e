#include "platform/native_file.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tovarin {

#ifdef _WIN32

namespace {

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

}  // namespace

std::filesystem::path native_path(const std::string& utf8_path) {
    return std::filesystem::path(widen(utf8_path));
}

std::string utf8_path(const std::filesystem::path& path) { return narrow(path.wstring()); }

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return _wfopen(widen(utf8_path).c_str(), widen(mode).c_str());
}

std::string char_api_folder(const std::filesystem::path& folder) {
    const std::string text = utf8_path(folder);
    if (is_ascii(text)) return text;
    const std::wstring wide = folder.wstring();
    const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::vector<wchar_t> buffer(n);
    if (GetShortPathNameW(wide.c_str(), buffer.data(), n) == 0) return {};
    const std::string short_name = narrow(buffer.data());
    return is_ascii(short_name) ? short_name : std::string();
}

#else

// POSIX names are bytes: they pass unchanged, even when they are not valid UTF-8.
std::filesystem::path native_path(const std::string& utf8_path) {
    return std::filesystem::path(utf8_path);
}

std::string utf8_path(const std::filesystem::path& path) { return path.native(); }

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return std::fopen(utf8_path.c_str(), mode);
}

std::string char_api_folder(const std::filesystem::path& folder) { return folder.native(); }

#endif

const char* file_kind_text(const std::filesystem::file_status& st) {
    namespace fs = std::filesystem;
    switch (st.type()) {
        case fs::file_type::fifo:
            return "a pipe";
        case fs::file_type::character:
        case fs::file_type::block:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a file";
    }
}

}  // namespace tovarin
