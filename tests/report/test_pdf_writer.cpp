// The written PDF read back with poppler's tools: pages, A4 size, fonts and text positions;
// and the atomic write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "report/pdf/pdf_writer.h"
#include "report_samples.h"
#include "tests/scratch_dir.h"

using namespace tovarin;
namespace fs = std::filesystem;

namespace {

constexpr double PT_PER_CM = 72.0 / 2.54;
constexpr double PAGE_HEIGHT_PT = 841.89;
// Helvetica's descender (Adobe font metrics: -207/1000 em); poppler's word box ends there.
constexpr double DESCENT_EM = 0.207;

std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
}

bool have_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// pdftotext -bbox writes XHTML: undo its character escapes.
std::string unescape(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::string(from).size(), to);
    return s;
}

struct Word {
    int page;  // 1-based
    double x_min, y_min, x_max, y_max;
    std::string text;
};

std::vector<Word> read_words(const fs::path& pdf) {
    const std::string html = run_tool("pdftotext -bbox '" + pdf.string() + "' -");
    std::vector<Word> words;
    const std::regex tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    int page = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[1].length() == 0) {
            ++page;
            continue;
        }
        words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                         unescape(m[5])});
    }
    return words;
}

const Word* find_word(const std::vector<Word>& words, int page, const std::string& text,
                      double baseline_cm, double size) {
    for (const Word& w : words) {
        if (w.page != page || w.text != text) continue;
        const double baseline_pt = PAGE_HEIGHT_PT - (w.y_max - DESCENT_EM * size);
        if (std::abs(baseline_pt / PT_PER_CM - baseline_cm) < 0.05) return &w;
    }
    return nullptr;
}

struct Report {
    std::map<std::string, TreatmentResult> results;
    CombinedFit combo = samples::combo_with_tests();
    RatioTable ratios = samples::ratio_rows(3);
};

Report sample_report() {
    Report r;
    for (const char* t : {"A", "B", "Dose\u00b15% \u03a9"}) r.results[t] = samples::treatment(t);
    r.ratios[2].target = "Dose\u00b15% \u03a9";
    return r;
}

}  // namespace

TEST(PdfWriter, ReadsBackWithPagesSizeFontsAndPositions) {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
        if (!have_tool(tool)) GTEST_SKIP() << tool << " (poppler-utils) is not installed";
    }
    ScratchDir dir("tovarin-report-");
    const fs::path pdf = dir.path() / "report.pdf";
    const Report r = sample_report();
    export_report(r.results, &r.combo, &r.ratios, pdf.string());

    const std::string info = run_tool("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           7\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;

    const std::string fonts = run_tool("pdffonts '" + pdf.string() + "'");
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nHelvetica +Type 1 +WinAnsi)"))) << fonts;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(\nHelvetica-Bold +Type 1 +WinAnsi)")))
        << fonts;
    // Omega, which WinAnsi lacks, is drawn from an embedded subset of DejaVu Sans Bold.
    if (!find_unicode_fonts().bold.empty()) {
        EXPECT_TRUE(std::regex_search(
            fonts,
            std::regex(R"(\n[A-Z]{6}\+DejaVuSans-Bold +CID TrueType +Identity-H +yes yes yes)")))
            << fonts;
    }
    EXPECT_EQ(std::regex_search(
                  fonts, std::regex(R"(\n(?![A-Z]{6}\+DejaVuSans|Helvetica)\S+ +(Type|CID))")),
              false)
        << fonts;

    const std::vector<Word> words = read_words(pdf);
    const struct {
        int page;
        double y;
        const char* word;
        double size;
        double left;   // cm, or NaN
        double right;  // cm, or NaN
    } cases[] = {
        {1, 27.7, "Tovarin", 14, 2.0, NAN},
        {1, 26.9, "Author:", 10, 2.0, NAN},
        {1, 24.25, "Goodness-of-Fit", 11, 2.0, NAN},
        {1, 22.5, "Pr>ChiSq", 9, 19.5, NAN},
        {1, 22.15, "<0.0001", 9, NAN, 21.0},  // ends at the page's right edge
        {1, 22.15, "44.44", 9, NAN, 19.2},
        {1, 21.85, "2.5000", 9, NAN, 9.2},
        {1, 3.13, "0.85", 9, NAN, 4.5},
        {1, 3.13, "25.50000", 9, NAN, 8.5},
        {2, 27.7, "26.50000", 9, NAN, 8.5},
        {5, 27.7, "Dose\u00b15%", 12, NAN, NAN},  // plus-minus kept
        {5, 27.7, find_unicode_fonts().bold.empty() ? "?" : "\u03a9", 12, NAN, NAN},
        {7, 27.7, "Comparison", 12, NAN, NAN},
        {7, 26.1, "(Robertson\u2013Preisler)", 12, NAN, NAN},
        {7, 25.15, "LC50", 9, 2.0, NAN},
        {7, 25.15, "1.25\u20131.75", 9, NAN, 16.0},
        {7, 24.51, "Dose\u00b15%", 9, 8.0, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + " \"" + c.word + "\"");
        const Word* w = find_word(words, c.page, c.word, c.y, c.size);
        ASSERT_NE(w, nullptr) << "no such word near that baseline";
        if (!std::isnan(c.left)) {
            EXPECT_NEAR(w->x_min / PT_PER_CM, c.left, 0.05);
        }
        if (!std::isnan(c.right)) {
            EXPECT_NEAR(w->x_max / PT_PER_CM, c.right, 0.05);
        }
    }
}

// Every object the cross-reference table lists starts at its offset, and the trailer points
// at the table: a reader that had to rebuild the table would hide a broken file.
TEST(PdfWriter, CrossReferenceTableFindsEveryObject) {
    ScratchDir dir("tovarin-report-");
    const fs::path pdf = dir.path() / "report.pdf";
    const Report r = sample_report();
    export_report(r.results, &r.combo, &r.ratios, pdf.string());
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const std::size_t start = bytes.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    const std::size_t xref = std::stoul(bytes.substr(start + 10));
    ASSERT_EQ(bytes.compare(xref, 7, "xref\n0 "), 0);
    std::istringstream table(bytes.substr(xref + 5));
    std::size_t first = 0, count = 0;
    table >> first >> count;
    ASSERT_EQ(first, 0u);
    ASSERT_GT(count, 5u);
    std::string offset, generation, kind;
    table >> offset >> generation >> kind;
    EXPECT_EQ(kind, "f");
    for (std::size_t object = 1; object < count; ++object) {
        table >> offset >> generation >> kind;
        ASSERT_EQ(offset.size(), 10u);
        ASSERT_EQ(kind, "n") << "object " << object;
        const std::string head = std::to_string(object) + " 0 obj";
        EXPECT_EQ(bytes.compare(std::stoul(offset), head.size(), head), 0) << "object " << object;
    }
    std::string trailer;
    table >> trailer;
    EXPECT_EQ(trailer, "trailer");
    EXPECT_NE(bytes.find("/Size " + std::to_string(count) + " "), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
}

// Characters that PDF strings escape come back as written.
TEST(PdfWriter, EscapedCharactersReadBack) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
    ScratchDir dir("tovarin-report-");
    const fs::path pdf = dir.path() / "escapes.pdf";
    const char* texts[] = {"a\\b", "(c) [d]", "x)(y", "\u00b1 5 \u00b5g \u00e7\u00e3o", "%\t1"};
    ReportPage page;
    for (int i = 0; i < 5; ++i) {
        TextRun run;
        run.font = "Helvetica";
        run.size = 10;
        run.x = 2;
        run.y = 20 - i;
        run.text = texts[i];
        page.runs.push_back(run);
    }
    write_report_pdf({page}, pdf.string());
    const std::string text = run_tool("pdftotext -layout '" + pdf.string() + "' -");
    for (const char* t : {"a\\b", "(c) [d]", "x)(y", "\u00b1 5 \u00b5g \u00e7\u00e3o", "%"})
        EXPECT_NE(text.find(t), std::string::npos) << t << " in\n" << text;
}

TEST(PdfWriter, ReplacesAnExistingFileWhole) {
    ScratchDir dir("tovarin-report-");
    const fs::path pdf = dir.path() / "report.pdf";
    std::ofstream(pdf) << "old contents";
    const Report r = sample_report();
    export_report(r.results, nullptr, nullptr, pdf.string());
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("%%EOF"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(PdfWriter, AFailedWriteLeavesNoNewFile) {
    ScratchDir dir("tovarin-report-");
    const Report r = sample_report();
    {
        SCOPED_TRACE("missing folder");
        const fs::path pdf = dir.path() / "missing" / "report.pdf";
        EXPECT_ANY_THROW(export_report(r.results, nullptr, nullptr, pdf.string()));
        EXPECT_FALSE(fs::exists(pdf));
    }
    {
        SCOPED_TRACE("the path is a folder that cannot be replaced");
        const fs::path target = dir.path() / "taken.pdf";
        fs::create_directories(target / "inside");
        EXPECT_ANY_THROW(export_report(r.results, nullptr, nullptr, target.string()));
        EXPECT_TRUE(fs::is_directory(target / "inside"));
    }
    {
        SCOPED_TRACE("a run that cannot be set, on the last page");
        const fs::path pdf = dir.path() / "bad.pdf";
        const struct {
            double size, y;
            const char* reason;
        } cases[] = {{0, 10, "a font size is out of range"},
                     {9, NAN, "a text position is not a number"}};
        for (const auto& c : cases) {
            TextRun good;
            good.text = "fine";
            TextRun bad = good;
            bad.size = c.size;
            bad.y = c.y;
            try {
                write_report_pdf({ReportPage{{good}}, ReportPage{{good, bad}}}, pdf.string());
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Could not write " + pdf.string() + ": " + c.reason);
            }
            EXPECT_FALSE(fs::exists(pdf));
        }
    }
    // No failure leaves a temporary file behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"taken.pdf"});
}

// Two pages per treatment and no upper limit: one node of a PDF page tree holds at most 32,767
// pages, so a report of 30,000 treatments needs a tree of two levels. The pages carry one line
// each (the treatment's title) to keep the test quick; the page count is what matters.
TEST(PdfWriter, ThirtyThousandTreatmentsMakeSixtyThousandPages) {
    if (!have_tool("pdfinfo") || !have_tool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchDir dir("tovarin-report-");
    const fs::path pdf = dir.path() / "many.pdf";
    std::vector<ReportPage> pages;
    for (int i = 1; i <= 30000; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "T%05d", i);
        for (int half = 0; half < 2; ++half) {
            TextRun run;
            run.font = "Helvetica-Bold";
            run.size = 12;
            run.x = 2;
            run.y = 27.7;
            run.text = label;
            pages.push_back(ReportPage{{run}});
        }
    }
    write_report_pdf(pages, pdf.string());
    const std::string info = run_tool("pdfinfo '" + pdf.string() + "' 2>&1");
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           60000\n"), std::string::npos) << info;
    // Pages stay in order across the tree's nodes.
    const struct {
        int page;
        const char* text;
    } cases[] = {{1, "T00001"}, {2048, "T01024"}, {2049, "T01025"}, {59999, "T30000"}};
    for (const auto& c : cases) {
        const std::string p = std::to_string(c.page);
        const std::string text =
            run_tool("pdftotext -f " + p + " -l " + p + " '" + pdf.string() + "' -");
        EXPECT_EQ(text, std::string(c.text) + "\n\n\f") << "page " << p;
    }
}

TEST(PdfWriter, ReplacingKeepsPermissionsAndLinks) {
    ScratchDir dir("tovarin-report-");
    const fs::path target = dir.path() / "kept.pdf";
    const fs::path link = dir.path() / "link.pdf";
    std::ofstream(target) << "old contents";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    std::error_code linking;
    fs::create_symlink("kept.pdf", link, linking);
    if (linking)  // Windows grants symbolic links only to administrators or in developer mode
        GTEST_SKIP() << "this system cannot create symbolic links: " << linking.message();
    const Report r = sample_report();
    export_report(r.results, nullptr, nullptr, link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(target, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
