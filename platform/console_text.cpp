#include "platform/console_text.h"

#include <algorithm>
#include <iostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#endif

namespace tovarin {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the sequence `lead` starts, or 0 for a byte that starts none.
int sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `b` may follow `lead` as the sequence's second byte (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
bool valid_second(unsigned char lead, unsigned char b) {
    if ((b & 0xC0) != 0x80) return false;
    if (lead == 0xE0) return b >= 0xA0;
    if (lead == 0xED) return b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90;
    if (lead == 0xF4) return b <= 0x8F;
    return true;
}

void append_code_point(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

}  // namespace

std::u16string Utf8Decoder::feed(std::string_view bytes) {
    std::string text = pending_;
    text.append(bytes);
    pending_.clear();
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int n = sequence_length(lead);
        if (n == 1) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // how much of the sequence is here and well formed
        int have = 1;
        while (have < n && i + have < text.size()) {
            const auto b = static_cast<unsigned char>(text[i + have]);
            if (have == 1 ? !valid_second(lead, b) : (b & 0xC0) != 0x80) break;
            ++have;
        }
        if (have < n && i + have == text.size()) {
            pending_ = text.substr(i);  // completed by the next piece
            break;
        }
        if (have < n) {
            out += kReplacement;  // broken off: the next byte starts afresh
            i += have;
            continue;
        }
        char32_t c = lead & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        append_code_point(out, c);
        i += n;
    }
    return out;
}

std::u16string Utf8Decoder::finish() {
    std::u16string out;
    if (!pending_.empty()) out += kReplacement;
    pending_.clear();
    return out;
}

#ifdef _WIN32

namespace {

HANDLE console_handle(std::FILE* file) {
    const int fd = _fileno(file);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool is_console(std::FILE* file) {
    DWORD mode = 0;
    const HANDLE h = console_handle(file);
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
           GetConsoleMode(h, &mode) != 0;
}

bool write_console(std::FILE* file, std::u16string_view text) {
    const HANDLE h = console_handle(file);
    while (!text.empty()) {
        // the console takes a bounded piece per call
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
        DWORD written = 0;
        if (!WriteConsoleW(h, text.data(), piece, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

void report_error_line(std::string_view line) {
    std::cerr << line << std::endl;
    Utf8Decoder decoder;
    std::u16string wide = decoder.feed(line);
    wide += decoder.finish() + u"\n";
    OutputDebugStringW(reinterpret_cast<const wchar_t*>(wide.c_str()));
}

#else

// A POSIX terminal takes UTF-8 bytes as written, so no file needs the console's path.
bool is_console(std::FILE*) { return false; }

bool write_console(std::FILE*, std::u16string_view) { return false; }

void report_error_line(std::string_view line) { std::cerr << line << std::endl; }

#endif

}  // namespace tovarin
