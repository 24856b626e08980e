// --models through tovarin-cli: the table after the summary, "models" in the JSON document, and
// every other byte of a run as it is without the option. The numbers are checked against R in
// the engine tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli_files.h"
#include "cli_run.h"
#include "io/xlsx/zip_archive.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::pdf_layout_text;

using nlohmann::json;
using tovarin::test::cli;
using tovarin::test::CliRun;

// A has controls (three models more), B none.
const char* TABLE =
    "treatment,dose,n,dead\nA,0,40,3\nA,1,20,3\nA,2,20,5\nA,4,20,9\nA,8,20,13\nA,16,20,17\n"
    "B,1,25,2\nB,2,25,6\nB,4,25,12\nB,8,25,19\nB,16,25,24\n";

class CliModels : public ::testing::Test {
  protected:
    void SetUp() override {
        tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_models_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        csv_ = (dir_ / "t.csv").string();
        std::ofstream(csv_, std::ios::binary) << TABLE;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string csv_;
};

}  // namespace

TEST_F(CliModels, ReportEndsWithTheTableWhenAskedFor) {
    for (bool models : {false, true}) {
        SCOPED_TRACE(models);
        const fs::path pdf = dir_ / "r.pdf";
        std::vector<std::string> args{"analyze", csv_, "--report", pdf.string()};
        if (models) args.push_back("--models");
        const CliRun r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = pdf_layout_text(pdf);
        if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        EXPECT_EQ(text.find("Models\nTreatment ") != std::string::npos, models) << text;
        EXPECT_EQ(text.find("held run's model") != std::string::npos, models);
        EXPECT_EQ(text.find("probit + C") != std::string::npos, models);
    }
}

TEST_F(CliModels, AddsTheTableAndLeavesTheRestAsItWas) {
    for (const char* natural : {"ignore", "estimate"}) {
        SCOPED_TRACE(natural);
        const std::vector<std::string> base{"analyze", csv_, "--natural", natural};
        auto with = [&](std::vector<std::string> extra) {
            std::vector<std::string> args = base;
            args.insert(args.end(), extra.begin(), extra.end());
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r;
        };
        const CliRun plain = with({}), models = with({"--models"});
        ASSERT_EQ(models.out.compare(0, plain.out.size(), plain.out), 0) << models.out;
        const std::string table = models.out.substr(plain.out.size());
        EXPECT_EQ(table.rfind("\nModels\nTreatment  Model", 0), 0u) << table;
        // a blank line, the heading, its columns and rule; A: six models, B: three, overall: six
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4 + 6 + 3 + 6);

        json doc = json::parse(with({"--json", "--models"}).out);
        const json plain_doc = json::parse(with({"--json"}).out);
        ASSERT_TRUE(doc.contains("models"));
        const json rows = doc["models"];
        doc.erase("models");
        EXPECT_EQ(doc, plain_doc);
        ASSERT_EQ(rows.size(), 15u);
        int held = 0;
        for (const json& m : rows) {
            EXPECT_TRUE(m.contains("aic")) << m;
            held += m["held"].get<bool>();
        }
        // one model of each treatment and one overall
        EXPECT_EQ(held, 3);
        // without natural mortality A's control deaths cannot happen
        EXPECT_EQ(rows[0]["treatment"], "A");
        EXPECT_EQ(rows[0]["natural_mortality"], false);
        EXPECT_EQ(rows[0]["akaike_weight"], 0.0);
        EXPECT_EQ(rows[0]["aic"], "inf");
    }
}

TEST_F(CliModels, WorkbookGainsTheModelsSheetAmongTheNumericSheets) {
    for (bool models : {false, true}) {
        SCOPED_TRACE(models);
        const std::string xlsx = (dir_ / "t.xlsx").string();
        std::vector<std::string> args{"analyze",        csv_,     "--table", xlsx,
                                      "--table-sheets", "numeric"};
        if (models) args.push_back("--models");
        const CliRun r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string book = tovarin::ZipArchive::open_file(xlsx).read("xl/workbook.xml");
        EXPECT_EQ(book.find("name=\"Models\"") != std::string::npos, models) << book;
        EXPECT_NE(book.find("name=\"Observed\""), std::string::npos) << book;
    }
}

TEST_F(CliModels, RefusesAValue) {
    const CliRun r = cli({"analyze", csv_, "--models=yes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--models takes no value."), std::string::npos) << r.err;
}
