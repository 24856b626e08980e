// --report-plot: the held run's dose–mortality figure on a page of its own after the
// treatments, as vector paths in the PDF and as an EMF picture in the Word report (drawn by
// LibreOffice with its texts); without it neither report has a figure.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli_files.h"
#include "cli_run.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::command_output;
using tovarin::test::have_command;

namespace {

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";

class CliReportPlot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_plot_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

const char* FIGURE_TEXTS[] = {"Dose\u2013mortality plot", "Mortality (%)", "Dose (log10 scale)"};

}  // namespace

TEST_F(CliReportPlot, PdfPageOfItsOwnAfterTheTreatments) {
    if (!have_command("pdftotext") || !have_command("pdfinfo"))
        GTEST_SKIP() << "poppler-utils is not installed";
    for (bool plot : {false, true}) {
        SCOPED_TRACE(plot);
        const fs::path pdf = dir_ / (plot ? "plot.pdf" : "plain.pdf");
        std::vector<std::string> args{"analyze", EXAMPLE, "--compare", "--report", pdf.string()};
        if (plot) args.push_back("--report-plot");
        ASSERT_EQ(cli(args).status, 0);
        const std::string pages = command_output("pdfinfo '" + pdf.string() + "' | grep Pages");
        // two treatments of two pages each, the comparison's page; the figure's besides
        EXPECT_NE(pages.find(plot ? " 6" : " 5"), std::string::npos) << pages;
        const std::string fifth = command_output("pdftotext -f 5 -l 5 '" + pdf.string() + "' -");
        for (const char* t : FIGURE_TEXTS) EXPECT_EQ(fifth.find(t) != std::string::npos, plot) << t;
        if (plot) {
            EXPECT_NE(fifth.find("Female"), std::string::npos);
            const std::string sixth =
                command_output("pdftotext -f 6 -l 6 '" + pdf.string() + "' -");
            EXPECT_NE(sixth.find("Model Comparison"), std::string::npos);
        }
        if (have_command("qpdf")) {
            EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' > /dev/null").c_str()), 0);
        }
    }
}

TEST_F(CliReportPlot, WordPictureThatLibreOfficeDraws) {
    if (!have_command("soffice") || !have_command("pdftotext") ||
        !tovarin::test::command_succeeds("/usr/bin/python3 -c 'import docx'"))
        GTEST_SKIP() << "LibreOffice, pdftotext or python-docx is not installed";
    for (bool plot : {false, true}) {
        SCOPED_TRACE(plot);
        const std::string name = plot ? "plot" : "plain";
        const fs::path docx = dir_ / (name + ".docx");
        std::vector<std::string> args{"analyze", EXAMPLE, "--report", docx.string()};
        if (plot) args.push_back("--report-plot");
        ASSERT_EQ(cli(args).status, 0);
        const std::string shapes = command_output(
            "/usr/bin/python3 -c 'import docx, sys; "
            "print(len(docx.Document(sys.argv[1]).inline_shapes))' '" +
            docx.string() + "'");
        EXPECT_EQ(shapes, plot ? "1\n" : "0\n");
        const fs::path pdf = tovarin::test::libreoffice_pdf(docx);
        const std::string text = tovarin::test::pdf_text(pdf);
        ASSERT_FALSE(text.empty());
        // the picture's own texts: the axis titles and the legend come through as text
        for (const char* t : FIGURE_TEXTS) EXPECT_EQ(text.find(t) != std::string::npos, plot) << t;
    }
}
