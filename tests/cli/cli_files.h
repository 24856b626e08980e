#pragma once
// What the command-line tests read back: a file's bytes and a PDF's text (through pdftotext;
// empty when poppler-utils is not installed); and the run's time stamp they fix.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace tovarin::test {

// The run's time stamp is part of the JSON document, the report and the workbook: fixed at
// this value, two runs a second apart give the same bytes.
inline constexpr const char* FIXED_EPOCH = "1700000000";

// SOURCE_DATE_EPOCH set to `value`; nullptr removes it (the run's time is then the clock's).
inline void set_source_date_epoch(const char* value) {
#ifdef _WIN32
    _putenv_s("SOURCE_DATE_EPOCH", value ? value : "");
#else
    if (value)
        setenv("SOURCE_DATE_EPOCH", value, 1);
    else
        unsetenv("SOURCE_DATE_EPOCH");
#endif
}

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
