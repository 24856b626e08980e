// Labels in scripts that WinAnsi cannot hold: drawn from embedded font subsets, read back by
// poppler's pdftotext as written, and the file is clean for qpdf; without the fonts the
// report is byte for byte what it was before they were embedded.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "report/pdf/pdf_writer.h"
#include "report_samples.h"
#include "tests/scratch_dir.h"

using namespace tovarin;
namespace fs = std::filesystem;

namespace {

constexpr double PT_PER_CM = 72.0 / 2.54;

struct ToolRun {
    int status;
    std::string out;
};

ToolRun run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, out};
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    return {pclose(pipe), out};
}

bool have_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool have_all_fonts() {
    const UnicodeFontFiles f = find_unicode_fonts();
    return !f.regular.empty() && !f.bold.empty() && !f.wide.empty();
}

TextRun run(const std::string& text, double y, const char* font = "Helvetica",
            Align align = Align::Left, double x = 2) {
    TextRun r;
    r.font = font;
    r.size = 10;
    r.x = x;
    r.y = y;
    r.align = align;
    r.text = text;
    return r;
}

const char* const LABELS[] = {"Контроль", "对照组", "مجموعة", "Ελέγχου Ω", "Группа A ±5%"};

TEST(ReportScripts, LabelsInOtherScriptsReadBackAndTheFileIsClean) {
    for (const char* tool : {"pdftotext", "pdffonts", "qpdf"})
        if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!have_all_fonts()) GTEST_SKIP() << "fonts-dejavu-core or fonts-droid-fallback is missing";
    ScratchDir dir("tovarin-report-scripts-");
    const fs::path pdf = dir.path() / "report.pdf";
    std::map<std::string, TreatmentResult> results;
    for (const char* label : LABELS) results[label] = samples::treatment(label);
    const CombinedFit combo = samples::combo_with_tests();
    RatioTable ratios = samples::ratio_rows(2);
    ratios[0].target = "对照组";
    ratios[1].reference = "مجموعة";
    export_report(results, &combo, &ratios, pdf.string());

    const ToolRun check = run_tool("qpdf --check '" + pdf.string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
        << check.out;

    const std::string text = run_tool("pdftotext '" + pdf.string() + "' -").out;
    // (pdftotext marks a right-to-left word with U+202B and U+202C around it)
    for (const char* label : LABELS) {
        EXPECT_NE(text.find(label), std::string::npos) << label << " in\n" << text;
    }
    // bold titles, regular table rows: both weights, and the CJK font for both
    const std::string fonts = run_tool("pdffonts '" + pdf.string() + "'").out;
    for (const char* name : {"DejaVuSans", "DejaVuSans-Bold", "DroidSansFallbackFull"}) {
        EXPECT_TRUE(
            std::regex_search(fonts, std::regex(std::string(R"(\n[A-Z]{6}\+)") + name +
                                                R"( +CID TrueType +Identity-H +yes yes yes)")))
            << name << " in\n"
            << fonts;
    }
    // a subset, not the whole font files (about 5.5 MB)
    EXPECT_LT(fs::file_size(pdf), 400'000u);
}

// A right-aligned run that mixes scripts ends at its position, as a WinAnsi one does.
TEST(ReportScripts, AMixedRightAlignedRunEndsAtItsPosition) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    if (!have_all_fonts()) GTEST_SKIP() << "fonts-dejavu-core or fonts-droid-fallback is missing";
    ScratchDir dir("tovarin-report-scripts-");
    const fs::path pdf = dir.path() / "right.pdf";
    const struct {
        const char* text;
        const char* font;
    } cases[] = {{"x=Ж12", "Helvetica"}, {"组7", "Helvetica-Bold"}, {"0.5Ω", "Helvetica"}};
    ReportPage page;
    double y = 20;
    for (const auto& c : cases) page.runs.push_back(run(c.text, y--, c.font, Align::Right, 16.0));
    write_report_pdf({page}, pdf.string());
    const std::string html = run_tool("pdftotext -bbox '" + pdf.string() + "' -").out;
    const std::regex word(
        R"re(<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    int seen = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word);
         it != std::sregex_iterator(); ++it, ++seen) {
        SCOPED_TRACE((*it)[2].str());
        EXPECT_NEAR(std::stod((*it)[1]) / PT_PER_CM, 16.0, 0.05);
    }
    EXPECT_EQ(seen, 3) << html;
}

// Without usable fonts (none found, or files that are not fonts) every character WinAnsi
// lacks prints as "?", in exactly the bytes a report of those question marks has.
TEST(ReportScripts, WithoutTheFontsTheReportIsAsBefore) {
    ScratchDir dir("tovarin-report-scripts-");
    const fs::path junk = dir.path() / "junk.ttf";
    std::ofstream(junk) << "not a font at all, just text that is long enough to be read";
    const fs::path cut = dir.path() / "cut.ttf";
    if (!find_unicode_fonts().regular.empty()) {
        const std::string font = read_all(find_unicode_fonts().regular);
        std::ofstream(cut, std::ios::binary) << font.substr(0, 300);
    }
    const auto pages = [](bool unicode) {
        ReportPage page;
        page.runs.push_back(run(unicode ? "Контроль Ω" : "???????? ?", 20, "Helvetica-Bold"));
        page.runs.push_back(run(unicode ? "对照组 مجموعة" : "??? ??????", 19));
        page.runs.push_back(run(unicode ? "12.5 Ж" : "12.5 ?", 18, "Helvetica", Align::Right, 10));
        return std::vector<ReportPage>{page};
    };
    const fs::path expected = dir.path() / "expected.pdf";
    write_report_pdf(pages(false), expected.string());
    const struct {
        const char* name;
        UnicodeFontFiles files;
    } cases[] = {
        {"no fonts", {}},
        {"not fonts", {junk.string(), junk.string(), junk.string()}},
        {"cut short", {cut.string(), cut.string(), (dir.path() / "absent.ttf").string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = dir.path() / "fallback.pdf";
        write_report_pdf(pages(true), pdf.string(), c.files);
        EXPECT_EQ(read_all(pdf), read_all(expected));
    }
}

}  // namespace
