// What tovarin-cli refuses to write and what it says when writing fails: an output that would
// replace the input or the other output, a file name that is an option left out, and a
// standard output that cannot be written.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/stdio_output.h"
#include "cli_files.h"
#include "cli_run.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using tovarin::test::cli;
using tovarin::test::CliRun;

const std::string EXAMPLE = std::string(TOVARIN_SOURCE_DIR) + "/assets/example.csv";

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A folder holding a copy of the example table, with the working folder in it for the test,
// so that relative names and files an option would wrongly create land there.
class OutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // the run's time stamp is part of the JSON document: fixed, so two runs agree
        tovarin::test::set_source_date_epoch(tovarin::test::FIXED_EPOCH);
        fs::copy_file(EXAMPLE, input_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(old_cwd_); }

    std::string at(const std::string& name) const { return (dir_.path() / name).string(); }

    ScratchDir dir_;
    const fs::path input_ = dir_.path() / "data.csv";
    fs::path old_cwd_;
};

// Runs tovarin-cli through the buffer the program itself puts over standard output, here over
// `file`; the exit status and what went to stderr.
struct StdioRun {
    int status;
    std::string err;
};
StdioRun run_on(std::FILE* file, const std::vector<std::string>& args) {
    tovarin::StdioOutputBuffer buffer(file);
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status = tovarin::run_cli(args, out, err);
    return {status, err.str()};
}

}  // namespace

TEST_F(OutputsTest, AnOutputThatIsTheInputOrTheOtherOutputIsRefusedBeforeAnything) {
    fs::create_hard_link(input_, at("hard.csv"));
    fs::create_directory(at("sub"));
    const std::string input = input_.string();
    const std::string is_input = ": it is the input file\n";
    const std::string same_outputs = ": --table and --report name the same file\n";
    struct Case {
        std::vector<std::string> outputs;
        std::string err;
    };
    std::vector<Case> cases = {
        {{"--table", input}, "Refusing to write " + input + is_input},
        {{"--table", "data.csv"}, "Refusing to write data.csv" + is_input},
        {{"--table", "./data.csv"}, "Refusing to write ./data.csv" + is_input},
        {{"--table", "sub/../data.csv"}, "Refusing to write sub/../data.csv" + is_input},
        {{"--table", "hard.csv"}, "Refusing to write hard.csv" + is_input},
        {{"--table=data.csv"}, "Refusing to write data.csv" + is_input},
        {{"--report", "data.csv"}, "Refusing to write data.csv" + is_input},
        {{"--table", "out.csv", "--report", "hard.csv"}, "Refusing to write hard.csv" + is_input},
        {{"--table", "out.x", "--report", "out.x"}, "Refusing to write out.x" + same_outputs},
        {{"--table", "out.x", "--report", "sub/../out.x"},
         "Refusing to write sub/../out.x" + same_outputs},
        {{"--table", at("out.x"), "--report", "./out.x"},
         "Refusing to write ./out.x" + same_outputs},
    };
#ifdef _WIN32
    // Windows names ignore letter case, whether the file exists or not
    cases.push_back({{"--table", "DATA.CSV"}, "Refusing to write DATA.CSV" + is_input});
    cases.push_back(
        {{"--table", "out.x", "--report", "OUT.X"}, "Refusing to write OUT.X" + same_outputs});
#endif
    // symbolic links, where the system lets this user make them; one to a file not written yet
    // stands for its target, which the writer would write
    std::error_code no_links;
    fs::create_symlink(input_, at("link.csv"), no_links);
    if (!no_links) fs::create_symlink(at("new.pdf"), at("dangling.pdf"), no_links);
    if (!no_links) {
        cases.push_back({{"--table", "link.csv"}, "Refusing to write link.csv" + is_input});
        cases.push_back({{"--table", "new.pdf", "--report", "dangling.pdf"},
                         "Refusing to write dangling.pdf" + same_outputs});
    }
    const std::string before = read_all(input_);
    const std::set<std::string> names = names_in(dir_.path());
    for (const Case& c : cases) {
        for (const char* form : {"", "--json"}) {
            std::vector<std::string> args = {"analyze", "data.csv"};
            args.insert(args.end(), c.outputs.begin(), c.outputs.end());
            if (*form) args.push_back(form);
            const CliRun r = cli(args);
            const std::string what = ::testing::PrintToString(args);
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_EQ(r.err, c.err) << what;
            EXPECT_EQ(r.out, "") << what;  // refused before the analysis
            EXPECT_EQ(read_all(input_), before) << what;
            EXPECT_EQ(names_in(dir_.path()), names) << what;
        }
    }
    // the input named through another link is the same file as well
    const CliRun r = cli({"analyze", "hard.csv", "--report", "./data.csv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Refusing to write ./data.csv" + is_input);
}

TEST_F(OutputsTest, OtherFilesAreWrittenEvenWithTheInputsBytesOrName) {
    // a copy of the input, a name that only starts like the input's, and a name in another
    // folder: other files, written as before
    fs::create_directory(at("sub"));
    fs::copy_file(input_, at("copy.csv"));
    const std::vector<std::vector<std::string>> allowed = {
        {"--table", "copy.csv"},     {"--table", "data.csv.csv"},
        {"--table", "sub/data.csv"}, {"--table", "t.csv", "--report", "t.pdf"},
        {"--table", "./-t.csv"},  // a name that starts with '-' is spelled as a path
    };
    const std::string before = read_all(input_);
    for (const auto& outputs : allowed) {
        std::vector<std::string> args = {"analyze", "data.csv"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const CliRun r = cli(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
        for (std::size_t i = 1; i < outputs.size(); i += 2)
            EXPECT_TRUE(fs::is_regular_file(outputs[i])) << outputs[i];
    }
    EXPECT_EQ(read_all(input_), before);
    EXPECT_EQ(read_all("copy.csv").rfind("Treatment,", 0), 0u);
}

TEST_F(OutputsTest, AFileNameThatLooksLikeAnOptionIsRefused) {
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"--table", "--json"}, "--table needs a file name."},
        {{"--table", "-"}, "--table needs a file name."},
        {{"--table", "-t.csv"}, "--table needs a file name."},
        {{"--table", "--report", "r.pdf"}, "--table needs a file name."},
        {{"--table=-"}, "--table needs a file name."},
        {{"--table="}, "--table needs a file name."},
        {{"--table", ""}, "--table needs a file name."},
        {{"--report", "--compare"}, "--report needs a file name."},
        {{"--report", "-"}, "--report needs a file name."},
        {{"--report=--json"}, "--report needs a file name."},
        {{"--report", ""}, "--report needs a file name."},
        {{"--json", "--table"}, "--table needs a value."},
    };
    const std::set<std::string> names = names_in(dir_.path());
    for (const Case& c : cases) {
        std::vector<std::string> args = {"analyze", "data.csv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = cli(args);
        const std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.rfind("tovarin-cli: " + c.err + "\n\nUsage: ", 0), 0u) << what << r.err;
        EXPECT_EQ(r.out, "") << what;
        EXPECT_EQ(names_in(dir_.path()), names) << what;
    }
}

#ifdef __linux__
TEST_F(OutputsTest, AStandardOutputThatCannotBeWrittenFailsInWords) {
    // every command that prints, with and without a file beside the output
    const std::vector<std::vector<std::string>> commands = {
        {"analyze", "data.csv"},
        {"analyze", "data.csv", "--json"},
        {"analyze", "data.csv", "--compare", "--lcx", "50"},
        {"analyze", "data.csv", "--table", "t.csv"},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : commands) {
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const StdioRun r = run_on(full, args);
        std::fclose(full);
        const std::string what = ::testing::PrintToString(args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, "Could not write the output: No space left on device\n") << what;
    }
    // the requested table is still written
    EXPECT_EQ(read_all("t.csv").rfind("Treatment,", 0), 0u);
}

TEST_F(OutputsTest, TheProgramsExitStatusTellsOfAFullStandardOutput) {
    const std::string run = std::string("\"") + TOVARIN_CLI + "\" analyze data.csv";
    EXPECT_EQ(std::system((run + " >/dev/full 2>err.txt").c_str()), 256);  // exit status 1
    EXPECT_EQ(read_all("err.txt"), "Could not write the output: No space left on device\n");
    EXPECT_EQ(std::system((run + " >out.txt 2>err.txt").c_str()), 0);
    EXPECT_EQ(read_all("err.txt"), "");
}
#endif

TEST_F(OutputsTest, WhatReachesTheStandardOutputIsWhatTheStreamGets) {
    // the program's own buffer over a file writes the same bytes as a run into a string
    const std::vector<std::vector<std::string>> commands = {
        {"analyze", "data.csv", "--compare", "--lcx", "50, 90"},
        {"analyze", "data.csv", "--json"},
        {"--help"},
    };
    for (const auto& args : commands) {
        const CliRun expected = cli(args);
        std::FILE* file = std::fopen("out.txt", "wb");
        ASSERT_NE(file, nullptr);
        const StdioRun r = run_on(file, args);
        std::fclose(file);
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.err, expected.err);
        EXPECT_EQ(read_all("out.txt"), expected.out) << ::testing::PrintToString(args);
        EXPECT_FALSE(expected.out.empty());
    }
}
