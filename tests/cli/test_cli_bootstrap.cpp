// --limits bootstrap through tovarin-cli: the same bytes on one thread and on eight for one
// seed, the seed, resamples and failed resamples in the method record, the usage errors. The
// limits are checked against R in the engine tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

#include "cli_files.h"
#include "cli_run.h"
#include "platform/worker_threads.h"

namespace fs = std::filesystem;
using tovarin::test::cli;
using tovarin::test::CliRun;

namespace {

class CliBootstrap : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tovarin_cli_bootstrap_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
        csv_ = (dir_ / "t.csv").string();
        // twelve treatments; the last, of five subjects a dose, separates in many resamples
        std::ostringstream t;
        t << "treatment,dose,n,dead\n";
        for (int k = 0; k < 11; ++k)
            for (int d = 0; d < 6; ++d)
                t << "T" << k << ',' << (1 << d) << ",20," << std::min(20, 1 + 3 * d + k % 3)
                  << '\n';
        t << "Z,1,5,0\nZ,2,5,1\nZ,4,5,3\nZ,8,5,5\n";
        std::ofstream(csv_, std::ios::binary) << t.str();
    }
    void TearDown() override {
        tovarin::set_worker_threads(1);
        tovarin::test::set_source_date_epoch(nullptr);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::string csv_;
};

}  // namespace

TEST_F(CliBootstrap, OneThreadAndEightGiveTheSameBytes) {
    const std::vector<std::string> args{"analyze", csv_,     "--limits", "bootstrap", "--boot",
                                        "300",     "--seed", "42",       "--json"};
    tovarin::set_worker_threads(1);
    const CliRun one = cli(args);
    tovarin::set_worker_threads(8);
    const CliRun eight = cli(args);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, eight.out);

    const auto doc = nlohmann::json::parse(one.out);
    const auto& m = doc["method"];
    EXPECT_EQ(m["limits"], "bootstrap");
    EXPECT_EQ(m["boot"], "300");
    EXPECT_EQ(m["seed"], "42");
    // the failed resamples are Z's, named in its note
    const auto& z = doc["treatments"].back();
    ASSERT_EQ(z["treatment"], "Z");
    const int failed = m["failed_resamples"];
    EXPECT_GT(failed, 0);
    EXPECT_NE(z["limits_note"].get<std::string>().find(std::to_string(failed) + " of 300"),
              std::string::npos)
        << z["limits_note"];

    // another seed, other limits
    std::vector<std::string> other = args;
    other[7] = "43";
    EXPECT_NE(cli(other).out, one.out);
}

TEST_F(CliBootstrap, SeedFromTheTimeIsRecordedAndUsageErrors) {
    const CliRun r = cli({"analyze", csv_, "--limits", "bootstrap", "--boot", "50", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string seed = nlohmann::json::parse(r.out)["method"]["seed"];
    EXPECT_NE(seed, "0");
    // the recorded seed repeats the run
    const CliRun again =
        cli({"analyze", csv_, "--limits", "bootstrap", "--boot", "50", "--seed", seed, "--json"});
    EXPECT_EQ(nlohmann::json::parse(again.out)["treatments"],
              nlohmann::json::parse(r.out)["treatments"]);
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--boot", "5"}, "--boot takes a number of resamples from 10"},
             {{"--seed", "-1"}, "--seed takes a whole number"},
             {{"--limits", "jackknife"}, "--limits takes wald, fiducial, profile or bootstrap"},
             {{"--boot-by", "cases"}, "--boot-by takes parametric or replicates"},
             {{"--boot-ci", "bc"}, "--boot-ci takes percentile or bca"}}) {
        std::vector<std::string> a{"analyze", csv_};
        a.insert(a.end(), args.begin(), args.end());
        const CliRun e = cli(a);
        EXPECT_EQ(e.status, 2);
        EXPECT_NE(e.err.find(says), std::string::npos) << e.err;
    }
}

TEST_F(CliBootstrap, BootstrapChoicesInTheMethodRecordOnlyUnderBootstrap) {
    // the default bootstrap names its two choices; the limits' label names them too
    const auto method = [&](std::vector<std::string> extra) {
        std::vector<std::string> a{"analyze", csv_,     "--limits", "bootstrap", "--boot",
                                   "20",      "--seed", "5",        "--json"};
        a.insert(a.end(), extra.begin(), extra.end());
        const CliRun r = cli(a);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out)["method"];
    };
    for (const auto& [extra, by, ci] :
         std::vector<std::tuple<std::vector<std::string>, std::string, std::string>>{
             {{}, "parametric", "percentile"},
             {{"--boot-ci", "BCa"}, "parametric", "bca"},
             {{"--boot-by", "replicates", "--boot-ci", "percentile"},
              "replicates",
              "percentile"}}) {
        const auto m = method(extra);
        EXPECT_EQ(m["boot_by"], by);
        EXPECT_EQ(m["boot_ci"], ci);
    }
    // without bootstrap limits the choices change no byte of the default run
    const CliRun plain = cli({"analyze", csv_, "--json"});
    const CliRun given =
        cli({"analyze", csv_, "--json", "--boot-by", "replicates", "--boot-ci", "bca"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(given.out, plain.out);
    EXPECT_EQ(plain.out.find("\"boot_by\""), std::string::npos);
    EXPECT_EQ(plain.out.find("\"boot_ci\""), std::string::npos);
    const CliRun text = cli({"analyze", csv_});
    EXPECT_EQ(cli({"analyze", csv_, "--boot-ci", "bca"}).out, text.out);
}

TEST_F(CliBootstrap, EveryModeGivesTheSameBytesOnOneThreadAndEight) {
    // six treatments of two replicates with their controls
    const std::string csv = (dir_ / "reps.csv").string();
    std::ostringstream t;
    t << "treatment,dose,n,dead,replicate\n";
    for (int k = 0; k < 6; ++k)
        for (int rep = 1; rep <= 2; ++rep) {
            t << "T" << k << ",0,40," << 2 + (k + rep) % 3 << ',' << rep << '\n';
            for (int d = 0; d < 5; ++d)
                t << "T" << k << ',' << (1 << d) << ",20,"
                  << std::min(20, 2 + 4 * d + (k * rep + d) % 3) << ',' << rep << '\n';
        }
    std::ofstream(csv, std::ios::binary) << t.str();
    for (const std::vector<std::string>& mode : std::vector<std::vector<std::string>>{
             {"--natural", "estimate"},
             {"--natural", "abbott", "--boot-ci", "bca"},
             {"--boot-by", "replicates", "--boot-ci", "bca"},
             {"--boot-by", "replicates", "--natural", "estimate"}}) {
        std::vector<std::string> args{"analyze", csv,      "--limits", "bootstrap", "--boot",
                                      "200",     "--seed", "9",        "--json"};
        args.insert(args.end(), mode.begin(), mode.end());
        SCOPED_TRACE(mode[1]);
        tovarin::set_worker_threads(1);
        const CliRun one = cli(args);
        tovarin::set_worker_threads(8);
        const CliRun eight = cli(args);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(one.out, eight.out);
        // every treatment has its limits
        for (const auto& r : nlohmann::json::parse(one.out)["treatments"]) {
            EXPECT_TRUE(r["LC50"][1].is_number()) << r["treatment"] << r["limits_note"];
            EXPECT_TRUE(r["LC50"][2].is_number()) << r["treatment"] << r["limits_note"];
        }
    }
}

TEST_F(CliBootstrap, ReportHeadsBcaAndKeepsALongNoteWhole) {
    // one dead at dose 2 or one survivor at dose 4 left out separates the rows: the BCa
    // interval has no acceleration, and the treatment's note runs past one line
    const std::string csv = (dir_ / "sep.csv").string();
    std::ofstream(csv, std::ios::binary) << "dose,n,dead\n1,5,0\n2,5,1\n4,5,4\n8,5,5\n";
    const fs::path pdf = dir_ / "r.pdf";
    const CliRun r = cli({"analyze", csv, "--limits", "bootstrap", "--boot-ci", "bca", "--boot",
                          "500", "--seed", "1", "--report", pdf.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = tovarin::test::pdf_text(pdf);
    if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
    for (char& ch : text)
        if (ch == '\n') ch = ' ';
    for (const char* says :
         {"95% Bootstrap Limits (500 resamples, BCa)", "Limits: Bootstrap (parametric, BCa)",
          "the BCa interval leaves a side of some limits unbounded (0 or inf): 2 of the "
          "jackknife's fits failed, so the acceleration cannot be formed"})
        EXPECT_NE(text.find(says), std::string::npos) << says << "\n" << text;
}
