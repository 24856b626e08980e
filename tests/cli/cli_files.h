#pragma once
// What the command-line tests read back: a file's bytes, a command's output, a PDF's text
// (through pdftotext; empty when poppler-utils is not installed) and a Word document converted
// by LibreOffice; and the run's time stamp they fix.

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

// What `command` prints on its standard output (run by the shell).
inline std::string command_output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    char buf[4096];
    for (std::size_t k; (k = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, k);
    return out;
}

// Whether `command` ends with status 0 (its output dropped).
inline bool command_succeeds(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// Whether `tool` is a command on the PATH.
inline bool have_command(const std::string& tool) { return command_succeeds("command -v " + tool); }

namespace detail {
inline std::string pdftotext(const std::filesystem::path& pdf, const char* options) {
    return command_output(std::string("pdftotext ") + options + "'" + pdf.string() +
                          "' - 2>/dev/null");
}
}  // namespace detail

// The text in reading order.
inline std::string pdf_text(const std::filesystem::path& pdf) { return detail::pdftotext(pdf, ""); }
// The text as laid out on the page (columns kept apart by blanks).
inline std::string pdf_layout_text(const std::filesystem::path& pdf) {
    return detail::pdftotext(pdf, "-layout ");
}

// `docx` converted by LibreOffice to the PDF of the same name beside it, whose path is returned
// (missing when LibreOffice did not convert). The profile is one of its own in that folder, so
// that no other soffice of the user's blocks the conversion; a first start on a new profile can
// end before converting on a loaded machine, so the conversion is tried up to three times.
inline std::filesystem::path libreoffice_pdf(const std::filesystem::path& docx) {
    const std::string dir = docx.parent_path().string();
    const std::string command = "cd '" + dir + "' && HOME='" + dir +
                                "' soffice --headless --norestore "
                                "-env:UserInstallation=file://" +
                                dir + "/profile --convert-to pdf '" + docx.filename().string() +
                                "' > /dev/null 2>&1";
    std::filesystem::path pdf = docx;
    pdf.replace_extension(".pdf");
    for (int attempt = 0; attempt < 3 && !std::filesystem::exists(pdf); ++attempt)
        command_output(command);
    return pdf;
}

}  // namespace tovarin::test
