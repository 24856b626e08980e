// --report OUT.docx: the PDF report's content as a Word document, read back by python-docx
// (paragraphs and real tables) and converted by LibreOffice, its numbers against R
// (fixtures/budworm_sheets.R, the budworm data of assets/example.csv).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli_files.h"
#include "cli_run.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;
using tovarin::test::command_output;
using tovarin::test::command_succeeds;
using tovarin::test::have_command;

namespace {

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";
const char* PYTHON = "/usr/bin/python3";

// {"paragraphs": [text, ...], "tables": [[[cell, ...], ...], ...]} as python-docx reads them.
nlohmann::json read_back(const fs::path& docx) {
    const fs::path py = docx.parent_path() / "read_back.py";
    std::ofstream(py) << "import json, sys, docx\n"
                         "d = docx.Document(sys.argv[1])\n"
                         "print(json.dumps({'paragraphs': [p.text for p in d.paragraphs],\n"
                         "  'tables': [[[c.text for c in r.cells] for r in t.rows]\n"
                         "             for t in d.tables]}))\n";
    return nlohmann::json::parse(
        command_output(std::string(PYTHON) + " '" + py.string() + "' '" + docx.string() + "'"));
}

nlohmann::json reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/budworm_sheets.json");
    return nlohmann::json::parse(in);
}

// A number printed with `decimals` decimals, as the report prints it.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

class CliWordReport : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_word_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

}  // namespace

TEST_F(CliWordReport, TablesAndTextAgainstR) {
    if (!command_succeeds(std::string(PYTHON) + " -c 'import docx'"))
        GTEST_SKIP() << "python-docx (python3-docx) is not installed";
    const fs::path docx = dir_ / "report.docx";
    const CliRun r =
        cli({"analyze", EXAMPLE, "--lcx", "50", "--confidence", "99", "--report", docx.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = read_back(docx);
    const auto& paragraphs = doc["paragraphs"];
    auto has_paragraph = [&](const std::string& text) {
        for (const auto& p : paragraphs)
            if (p.get<std::string>().find(text) != std::string::npos) return true;
        return false;
    };
    for (const char* text : {"Tovarin Report (v1.1.0)", "Author: The Tovarin developers",
                             "Link: Probit   Limits: Wald (z = 1.96)   Confidence: 99 %",
                             "Treatment: Female", "Treatment: Male", "Model Comparison",
                             "Toxicity Ratios (Robertson\u2013Preisler)", "example.csv; SHA-256 "})
        EXPECT_TRUE(has_paragraph(text)) << text;

    // per treatment: the parameters, the LC table on log10(dose) and on dose; then the ratios
    const auto& tables = doc["tables"];
    ASSERT_EQ(tables.size(), 7u);
    const nlohmann::json want = reference();
    const char* sexes[] = {"Female", "Male"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(sexes[i]);
        const auto& w = want[sexes[i]];
        const auto& params = tables[3 * i];
        ASSERT_EQ(params.size(), 3u);
        EXPECT_EQ(params[0], nlohmann::json::parse(R"j(["Parameter", "DF", "Estimate",
            "Std Error", "99% Low", "99% High", "Chi-Square", "Pr>ChiSq"])j"));
        EXPECT_EQ(params[1][0], "Intercept");
        EXPECT_EQ(params[1][2], fixed(w["coef"][0].get<double>(), 4));
        EXPECT_EQ(params[1][3], fixed(w["se"][0].get<double>(), 4));
        EXPECT_EQ(params[2][2], fixed(w["coef"][1].get<double>(), 4));
        EXPECT_EQ(params[2][3], fixed(w["se"][1].get<double>(), 4));
        // the limits' heading spans their two columns
        for (int k : {1, 2}) {
            const auto& lc = tables[3 * i + k];
            ASSERT_EQ(lc.size(), 36u);
            EXPECT_EQ(lc[0][2], "99% Confidence Limits");
            EXPECT_EQ(lc[0][3], "99% Confidence Limits");
            EXPECT_EQ(lc[18][0], "0.50");
        }
        EXPECT_EQ(tables[3 * i + 2][18][1], fixed(w["lc50"][0].get<double>(), 5));
        EXPECT_EQ(tables[3 * i + 1][18][1], fixed(std::log10(w["lc50"][0].get<double>()), 5));
    }
    const auto& ratios = tables[6];
    ASSERT_EQ(ratios.size(), 2u);
    EXPECT_EQ(ratios[0], nlohmann::json::parse(R"j(["LCx", "Reference", "Target", "Ratio",
        "99% CI", "Method"])j"));
    EXPECT_EQ(ratios[1][0], "LC50");
    EXPECT_EQ(ratios[1][3], "0.4885");  // R: 0.48852
}

TEST_F(CliWordReport, LibreOfficeConvertsItWithItsNumbers) {
    if (!have_command("soffice") || !have_command("pdftotext"))
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) or pdftotext is not installed";
    const fs::path docx = dir_ / "report.docx";
    ASSERT_EQ(cli({"analyze", EXAMPLE, "--lcx", "50", "--report", docx.string()}).status, 0);
    const fs::path pdf = tovarin::test::libreoffice_pdf(docx);
    ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not convert " << docx;
    const std::string text = tovarin::test::pdf_layout_text(pdf);
    const nlohmann::json want = reference();
    for (const char* sex : {"Female", "Male"}) {
        const auto& lc50 = want[sex]["lc50"];
        EXPECT_NE(text.find("Treatment: " + std::string(sex)), std::string::npos);
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(text.find(fixed(lc50[k].get<double>(), 5)), std::string::npos)
                << sex << " LC50 " << k;
    }
    EXPECT_NE(text.find("95% Confidence Limits"), std::string::npos);
    EXPECT_NE(text.find("0.4885"), std::string::npos);
}

namespace {

const std::string FISH =
    std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.csv";

nlohmann::json fish_reference() {
    std::ifstream in(std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/fish_time_course.json");
    return nlohmann::json::parse(in);
}

// The group labels of a time course in the report's order: each reading (dose) ascending, its
// treatments in label order.
std::vector<std::string> report_groups(const nlohmann::json& groups) {
    std::vector<std::pair<double, std::string>> order;
    for (const auto& g : groups) {
        const std::string label = g["group"];
        std::string at = label.substr(label.find("\u00b7 ") + std::string("\u00b7 ").size());
        if (at.rfind("dose ", 0) == 0) at = at.substr(5);
        order.emplace_back(std::stod(at), label);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::string> labels;
    for (auto& [at, label] : order) labels.push_back(label);
    return labels;
}

// Whether `text`, a number printed to `decimals` decimals, is `want` to the 1e-6 the
// time-course fixture's fits agree to (R's glm stops at its own convergence criterion).
bool prints(const std::string& text, double want, int decimals) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return false;
    return std::abs(v - want) <= 1e-6 * std::abs(want) + 0.5 * std::pow(10.0, -decimals);
}

// Whether a number in `text` is `want` as `prints` reads it.
bool has_number(const std::string& text, double want, int decimals) {
    const std::string digits = "0123456789.-";
    for (std::size_t at = text.find_first_of(digits); at != std::string::npos;) {
        const std::size_t end = std::min(text.find_first_not_of(digits, at), text.size());
        if (prints(text.substr(at, end - at), want, decimals)) return true;
        at = text.find_first_of(digits, end);
    }
    return false;
}

}  // namespace

// A time course's Word report: one section per reading (dose) as in the PDF report, each
// group's parameter and lethal-value tables against R's glm (fixtures/fish_time_course.R), the
// repeated-readings note under each lethal-time section's heading, and no LC word in an LT one.
TEST_F(CliWordReport, TimeCourseSectionsAgainstR) {
    if (!command_succeeds(std::string(PYTHON) + " -c 'import docx'"))
        GTEST_SKIP() << "python-docx (python3-docx) is not installed";
    const nlohmann::json want = fish_reference();
    const struct Case {
        const char* analysis;
        std::vector<std::string> heads;  // the sections' headings, in order
        const char* value_heading;       // the lethal-value table's second column
    } cases[] = {
        {"lc", {"Reading: 24 h", "Reading: 48 h", "Reading: 72 h", "Reading: 96 h"}, "dose"},
        {"lt", {"Dose: 1", "Dose: 2.2", "Dose: 4.6", "Dose: 10", "Dose: 22"}, "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analysis);
        const bool lt = std::string(c.analysis) == "lt";
        const fs::path docx = dir_ / (std::string(c.analysis) + ".docx");
        const CliRun r = cli(
            {"analyze", FISH, "--analyse", c.analysis, "--lcx", "50", "--report", docx.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json doc = read_back(docx);
        ASSERT_TRUE(doc.contains("paragraphs")) << "not a Word document";
        const auto& paragraphs = doc["paragraphs"];

        // the sections in order, each with its groups and, for lethal times, the note first
        const std::vector<std::string> groups = report_groups(want[c.analysis]);
        std::vector<std::string> expected;
        std::size_t g = 0;
        for (const std::string& head : c.heads) {
            expected.push_back(head);
            if (lt)
                expected.push_back(
                    "Note: limits assume independent groups at each time; the same cohort was "
                    "observed repeatedly");
            for (int t = 0; t < 2; ++t) expected.push_back("Treatment: " + groups[g++]);
            expected.push_back("Toxicity Ratios (Robertson\u2013Preisler)");
        }
        ASSERT_EQ(g, groups.size());
        std::size_t at = 0;
        for (const std::string& text : expected) {
            while (at < paragraphs.size() && paragraphs[at].get<std::string>() != text) ++at;
            EXPECT_LT(at, paragraphs.size()) << "missing or out of order: " << text;
        }

        // per group its parameters and its values on log10 and on the scale; one ratio table
        // per section
        const auto& tables = doc["tables"];
        ASSERT_EQ(tables.size(), 7 * c.heads.size());
        for (std::size_t i = 0; i < groups.size(); ++i) {
            SCOPED_TRACE(groups[i]);
            const nlohmann::json* ref = nullptr;
            for (const auto& e : want[c.analysis])
                if (e["group"] == groups[i]) ref = &e;
            ASSERT_TRUE(ref);
            const std::size_t first = 7 * (i / 2) + 3 * (i % 2);
            const auto& params = tables[first];
            EXPECT_EQ(params[2][0], lt ? "Log10(time)" : "Log10(dose)");
            EXPECT_TRUE(prints(params[1][2], (*ref)["b"][0].get<double>(), 4)) << params[1];
            EXPECT_TRUE(prints(params[2][2], (*ref)["b"][1].get<double>(), 4)) << params[2];
            const auto& values = tables[first + 2];
            ASSERT_EQ(values.size(), 36u);
            EXPECT_EQ(values[0][1], c.value_heading);
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(prints(values[18][1 + k], (*ref)["x50"][k].get<double>(), 5))
                    << values[18];
            EXPECT_TRUE(
                prints(tables[first + 1][18][1], std::log10((*ref)["x50"][0].get<double>()), 5))
                << tables[first + 1][18];
        }
        for (std::size_t s = 0; s < c.heads.size(); ++s)
            EXPECT_EQ(tables[7 * s + 6][0][0], lt ? "LTx" : "LCx");
        if (lt) {
            for (const auto& p : paragraphs)
                EXPECT_EQ(p.get<std::string>().find("LC"), std::string::npos) << p;
            for (const auto& t : tables)
                for (const auto& row : t)
                    for (const auto& cell : row)
                        EXPECT_EQ(cell.get<std::string>().find("dose)"), std::string::npos);
        }
    }
}

TEST_F(CliWordReport, LibreOfficeConvertsATimeCourse) {
    if (!have_command("soffice") || !have_command("pdftotext"))
        GTEST_SKIP() << "LibreOffice (libreoffice-writer-nogui) or pdftotext is not installed";
    const fs::path docx = dir_ / "lt.docx";
    ASSERT_EQ(
        cli({"analyze", FISH, "--analyse", "lt", "--compare", "--report", docx.string()}).status,
        0);
    const fs::path pdf = tovarin::test::libreoffice_pdf(docx);
    ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice did not convert " << docx;
    const std::string text = tovarin::test::pdf_layout_text(pdf);
    for (const char* head : {"Dose: 1", "Dose: 22", "limits assume independent groups"})
        EXPECT_NE(text.find(head), std::string::npos) << head;
    for (const auto& g : fish_reference()["lt"]) {
        EXPECT_NE(text.find("Treatment: " + g["group"].get<std::string>()), std::string::npos)
            << g["group"];
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(has_number(text, g["x50"][k].get<double>(), 5))
                << g["group"] << " LT50 " << k;
    }
}
