// --method ml|tsk|auto through tovarin-cli: for each case (all partial, one partial, none
// partial, separation, non-monotone, with controls) the method each treatment gets, its reason
// and its LC50, in the text, the JSON document, the --table file and the report. Expected
// numbers: fixtures/cascade_cases.R (glm, and Hamilton's formulas written out in R).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_files.h"
#include "cli_run.h"
#include "engine/probit/number_format.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::bytes;
using tovarin::test::pdf_text;

using tovarin::test::cli;
using tovarin::test::CliRun;

std::string fixture(const std::string& name) {
    return std::string(TOVARIN_SOURCE_DIR) + "/tests/cli/fixtures/" + name;
}

// The line of `text` that starts with `label` followed by a blank.
std::string row_of(const std::string& text, const std::string& label, char after = ' ') {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.rfind(label + after, 0) == 0) return line;
        at = end + 1;
    }
    return {};
}

// Why the automatic choice took each treatment's method.
const std::map<std::string, std::string> AUTO_REASON = {
    {"all", "ML: 5 partial mortalities, Pearson p = 0.9971"},
    {"one", "TSK: only one partial mortality"},
    {"none", "binomial method: no partial mortality"},
    {"sep", "TSK: only one partial mortality"},
    {"nonmono", "TSK: lack of fit (Pearson p = <0.0001)"},
    {"ctrl", "ML: 4 partial mortalities, Pearson p = 0.9023"},
};

class CliMethodCascade : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_cascade_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        std::ifstream in(fixture("cascade_cases.json"));
        ref_ = nlohmann::json::parse(in);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    nlohmann::json ref_;
};

TEST_F(CliMethodCascade, EachMethodGivesTheExpectedMethodAndLc50InEveryOutput) {
    for (const std::string method : {"ml", "tsk", "auto"}) {
        for (const std::string file : {"cascade_cases.csv", "cascade_controls.csv"}) {
            std::vector<std::string> args{"analyze", fixture(file),  "--method",
                                          method,    "--on-failure", "continue"};
            if (file == "cascade_controls.csv") {
                args.push_back("--natural");
                args.push_back("abbott");
            }
            const std::string what = method + " " + file;
            const CliRun json_run = [&] {
                auto a = args;
                a.push_back("--json");
                return cli(a);
            }();
            ASSERT_EQ(json_run.status, 0) << what << json_run.err;
            const auto doc = nlohmann::json::parse(json_run.out);
            std::map<std::string, nlohmann::json> by_label;
            for (const auto& t : doc["treatments"]) by_label[t["treatment"]] = t;

            auto with_files = args;
            for (const char* a : {"--table", "t.csv", "--report", "r.pdf"}) with_files.push_back(a);
            with_files[with_files.size() - 3] = (dir_ / "t.csv").string();
            with_files[with_files.size() - 1] = (dir_ / "r.pdf").string();
            const CliRun text_run = cli(with_files);
            ASSERT_EQ(text_run.status, 0) << what << text_run.err;
            const std::string csv = bytes(dir_ / "t.csv");
            const std::string pdf = pdf_text(dir_ / "r.pdf");
            // the Method column only under tsk and auto
            const bool with_column = method != "ml";
            std::string header = csv.substr(0, csv.find('\n'));
            if (header.ends_with('\r')) header.pop_back();  // the Windows line ending
            EXPECT_EQ(header.ends_with(",Method"), with_column) << what;

            for (const auto& c : ref_["cases"]) {
                if (c["file"] != file) continue;
                const std::string label = c["treatment"];
                const std::string w = what + " " + label;
                // the method each choice gives, and the LC50 it gives
                std::string expect = method == "ml"    ? (c["ml_fits"] ? "ml" : "failure")
                                     : method == "tsk" ? c["line_free"].get<std::string>()
                                                       : c["auto"].get<std::string>();
                const auto& t = by_label.at(label);
                double lc50 = 0;
                if (expect == "failure") {
                    EXPECT_TRUE(t.contains("failure")) << w << t.dump();
                } else if (expect == "ml") {
                    ASSERT_TRUE(t.contains("LC50")) << w << t.dump();
                    lc50 = c["ml_lc50"].get<double>();
                    // the fit converges to about 1e-8 relative; R's glm to its own tolerance
                    EXPECT_NEAR(t["LC50"][0].get<double>(), lc50, 1e-6 * lc50) << w;
                    EXPECT_EQ(t.contains("method"), method == "auto") << w;
                } else {
                    EXPECT_EQ(t["method"], expect) << w << t.dump();
                    for (int k = 0; k < 3; ++k) {
                        const double v = c["line_free_lc50"][k].get<double>();
                        EXPECT_NEAR(t["LC50"][k].get<double>(), v, 1e-8 * v) << w << k;
                    }
                    lc50 = c["line_free_lc50"][0].get<double>();
                    if (expect == "tsk") {
                        EXPECT_NEAR(t["trim"].get<double>(), c["trim"].get<double>(), 1e-12) << w;
                    }
                }
                if (method == "auto") {
                    const std::string reason = AUTO_REASON.at(label);
                    EXPECT_EQ(t["method_reason"], reason) << w;
                    EXPECT_NE(row_of(text_run.out, label).find(reason), std::string::npos)
                        << w << "\n"
                        << text_run.out;
                    EXPECT_NE(row_of(csv, label, ',').find(reason), std::string::npos) << w;
                    if (!pdf.empty()) {
                        EXPECT_NE(pdf.find("Method: " + reason), std::string::npos) << w;
                    }
                }
                // the text and the table file show the LC50 as the summary always has
                const std::string cell =
                    expect == "failure" ? "NA" : tovarin::fmt_g(lc50, 4) + " (";
                EXPECT_NE(row_of(text_run.out, label).find(cell), std::string::npos)
                    << w << "\n"
                    << text_run.out;
                EXPECT_NE(row_of(csv, label, ',').find(expect == "failure" ? "NA" : cell),
                          std::string::npos)
                    << w << "\n"
                    << csv;
                if (pdf.empty()) continue;
                if (expect == "tsk") {
                    EXPECT_NE(pdf.find("Trimmed Spearman\u2013K\u00e4rber"), std::string::npos)
                        << w;
                }
                if (expect == "binomial") {
                    EXPECT_NE(pdf.find("Binomial method"), std::string::npos) << w;
                }
                if (expect != "failure" && expect != "ml") {
                    EXPECT_NE(pdf.find("LC50: " + tovarin::fmt_g(lc50, 4)), std::string::npos) << w;
                }
            }
        }
    }
}

TEST_F(CliMethodCascade, MaximumLikelihoodIsTheDefaultAndChangesNothing) {
    const std::string in = fixture("cascade_controls.csv");
    const CliRun plain = cli({"analyze", in, "--json"});
    const CliRun ml = cli({"analyze", in, "--json", "--method", "ml"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, ml.out);
    EXPECT_EQ(nlohmann::json::parse(plain.out).count("method"), 0u);
    const CliRun text = cli({"analyze", in});
    EXPECT_EQ(text.out.find("Method"), std::string::npos) << text.out;
}

// With every treatment estimated without a line the comparison cannot run, and the run says
// which treatments it left out, not only that two are needed.
TEST_F(CliMethodCascade, AComparisonWithoutLinesNamesTheTreatmentsLeftOut) {
    const CliRun r = cli({"analyze", std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv",
                          "--method", "tsk", "--compare"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Comparisons need \u2265"
                         "2 treatments."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("left out of the parallelism and equality tests (no fitted line: "
                         "Spearman\u2013K\u00e4rber or binomial method): Female, Male;"),
              std::string::npos)
        << r.err;
}

TEST_F(CliMethodCascade, TrimIsAPercentageForTheSpearmanKarberMethods) {
    const std::string in = fixture("cascade_cases.csv");
    const CliRun r = cli({"analyze", in, "--method", "tsk", "--trim", "10", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["method"]["estimation"], "tsk");
    EXPECT_EQ(doc["method"]["trim"], "10");
    for (const auto& t : doc["treatments"])
        if (t["treatment"] == "one") {
            EXPECT_DOUBLE_EQ(t["trim"].get<double>(), 0.1);
            EXPECT_FALSE(t["trim_automatic"].get<bool>());
        }
    struct Bad {
        std::vector<std::string> args;
        const char* words;
    } bad[] = {
        {{"--method", "tsk", "--trim", "50"}, "--trim takes a percentage from 0 to 45"},
        {{"--method", "tsk", "--trim", "ten"}, "--trim takes a percentage from 0 to 45"},
        {{"--trim", "10"}, "give --method tsk or auto too"},
        {{"--method", "probit"}, "--method takes ml, tsk or auto, not \"probit\"."},
        {{"--method", "tsk", "--tsk-control", "smoothed"},
         "--tsk-control takes observed or epa, not \"smoothed\"."},
        {{"--tsk-control", "epa"}, "give --method tsk or auto too"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args{"analyze", in};
        args.insert(args.end(), b.args.begin(), b.args.end());
        const CliRun e = cli(args);
        EXPECT_EQ(e.status, 2) << b.words;
        EXPECT_NE(e.err.find(b.words), std::string::npos) << e.err;
    }
}

}  // namespace

namespace {

TEST_F(CliMethodCascade, SpearmanKarberRatiosByTheDeltaMethodOnLog10Lc50) {
    // A and B are fitted, "one" is a Spearman–Kärber estimate, "none" a binomial interval
    const std::string in = fixture("cascade_ratios.csv");
    const auto ratios_of = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args{"analyze", in, "--method", "auto", "--lcx", "50", "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("left out of the parallelism and equality tests (no fitted line: "
                             "Spearman\u2013K\u00e4rber or binomial method): none, one;"),
                  std::string::npos)
            << r.err;
        return nlohmann::json::parse(r.out)["ratios"];
    };
    std::map<std::pair<std::string, std::string>, nlohmann::json> got;
    for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"--ref", "one"}})
        for (const auto& row : ratios_of(extra)) {
            EXPECT_NE(row["Target"], "none") << "a binomial interval has no ratio";
            got[{row["Reference"], row["Target"]}] = row;
        }
    // under "tsk" nothing is fitted: the ratios need no joint models, the first treatment with
    // a variance is the reference
    const CliRun tsk =
        cli({"analyze", fixture("cascade_cases.csv"), "--method", "tsk", "--lcx", "50", "--json"});
    ASSERT_EQ(tsk.status, 0) << tsk.err;
    EXPECT_EQ(tsk.err.find("Ratios need"), std::string::npos) << tsk.err;
    const auto tsk_doc = nlohmann::json::parse(tsk.out);
    EXPECT_EQ(tsk_doc["ratios"].size(), 3u);
    for (const auto& row : tsk_doc["ratios"]) got[{row["Reference"], row["Target"]}] = row;
    for (const auto& want : ref_["ratios"]) {
        const auto key =
            std::pair{want["reference"].get<std::string>(), want["target"].get<std::string>()};
        ASSERT_TRUE(got.count(key)) << key.first << "/" << key.second;
        const auto& row = got[key];
        EXPECT_EQ(row["Method"], "Delta (log10 LC50)");
        EXPECT_EQ(row["Note"], "TSK");
        const double w[3] = {want["ratio"][0], want["ratio"][1], want["ratio"][2]};
        EXPECT_NEAR(row["Ratio (target/ref)"].get<double>(), w[0], 1e-6 * w[0]);
        EXPECT_NEAR(row["95% CI"][0].get<double>(), w[1], 1e-6 * w[1]);
        EXPECT_NEAR(row["95% CI"][1].get<double>(), w[2], 1e-6 * w[2]);
    }
    // at another confidence level the limits take its critical value, qnorm(0.95) at 90 %
    {
        const CliRun r90 =
            cli({"analyze", in, "--method", "auto", "--lcx", "50", "--json", "--confidence", "90"});
        ASSERT_EQ(r90.status, 0) << r90.err;
        int tsk_rows = 0;
        const auto doc90 = nlohmann::json::parse(r90.out);
        for (const auto& row : doc90["ratios"]) {
            if (row["Note"] != "TSK") continue;
            ++tsk_rows;
            const auto& at95 = got[{row["Reference"], row["Target"]}];
            const double half90 =
                std::log(row["95% CI"][1].get<double>() / row["Ratio (target/ref)"].get<double>());
            const double half95 = std::log(at95["95% CI"][1].get<double>() /
                                           at95["Ratio (target/ref)"].get<double>());
            EXPECT_NEAR(half90 / half95, 1.6448536269514722 / 1.96, 1e-9);
        }
        EXPECT_EQ(tsk_rows, 1);
    }
    // the fitted pair keeps its joint-model ratio
    const auto fitted_pair = std::pair<std::string, std::string>{"A", "B"};
    EXPECT_EQ(got[fitted_pair]["Method"], "Fieller (parallel)");
}

}  // namespace
