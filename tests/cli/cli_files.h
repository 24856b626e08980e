#pragma once
// What the command-line tests read back: a file's bytes and a PDF's text (through pdftotext;
// empty when poppler-utils is not installed).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tovarin::test {

inline std::string bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace detail {
inline std::string pdftotext(const std::filesystem::path& pdf, const char* options) {
    std::string text;
    const std::string command =
        std::string("pdftotext ") + options + "'" + pdf.string() + "' - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return text;
    char buf[4096];
    for (std::size_t k; (k = fread(buf, 1, sizeof buf, pipe.get())) > 0;) text.append(buf, k);
    return text;
}
}  // namespace detail

// The text in reading order.
inline std::string pdf_text(const std::filesystem::path& pdf) { return detail::pdftotext(pdf, ""); }
// The text as laid out on the page (columns kept apart by blanks).
inline std::string pdf_layout_text(const std::filesystem::path& pdf) {
    return detail::pdftotext(pdf, "-layout ");
}

}  // namespace tovarin::test
