// libzip and libxlsxwriter are loaded only when a run needs them: which libraries a
// tovarin-cli run maps, and what it says when one of them cannot be loaded.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/xlsx/libxlsxwriter_calls.h"
#include "io/xlsx/libzip_calls.h"
#include "tests/scratch_dir.h"

using namespace tovarin;
namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProcessRun {
    int status;
    std::string err;
};

// Runs the tovarin-cli executable with `env` (NAME=value words) before it; stdout is dropped.
ProcessRun run_cli(const std::string& env, const std::string& args, const ScratchDir& scratch) {
    const fs::path err = scratch.path() / "stderr.txt";
    const std::string command =
        env + " " + quoted(TOVARIN_CLI) + " " + args + " >/dev/null 2>" + quoted(err);
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(err)};
}

const fs::path kAssets = fs::path(TOVARIN_SOURCE_DIR) / "assets";

// With LD_DEBUG=files the dynamic loader names every library it maps, as "file=<soname>".
bool maps(const std::string& loader_log, const std::string& library) {
    return loader_log.find("file=" + library) != std::string::npos;
}

TEST(LibraryLoading, ARunMapsOnlyTheLibrariesItsFilesNeed) {
    ScratchDir scratch("tovarin-libraries-");
    const std::string csv = quoted(kAssets / "example.csv");
    const std::string zip = TOVARIN_LIBZIP_SONAME, xlsx = TOVARIN_LIBXLSXWRITER_SONAME;
    const struct {
        std::string args;
        std::vector<std::string> needed;
    } runs[] = {
        {"--version", {}},
        {"analyze " + csv, {}},
        {"analyze " + csv + " --json --table " + quoted(scratch.path() / "t.csv"), {}},
        {"analyze " + quoted(kAssets / "template_data.xlsx"), {zip}},
        {"analyze " + csv + " --table " + quoted(scratch.path() / "t.xlsx"), {xlsx}},
        {"analyze " + csv + " --report " + quoted(scratch.path() / "r.pdf"), {}},  // no library
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.args);
        const ProcessRun r = run_cli("LD_DEBUG=files", run.args, scratch);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(maps(r.err, "libc.so")) << "no loader log: " << r.err;
        for (const std::string& library : {zip, xlsx}) {
            const bool needed =
                std::find(run.needed.begin(), run.needed.end(), library) != run.needed.end();
            EXPECT_EQ(maps(r.err, library), needed) << library;
        }
        // Nor what those libraries would have pulled in (libcrypto, which libzip would pull
        // in too, is the program's own: it takes the input's digest).
        if (run.needed.empty()) {
            for (const char* library : {"libbz2", "libminizip", "libpng"})
                EXPECT_FALSE(maps(r.err, library)) << library;
        }
    }
}

TEST(LibraryLoading, ALibraryThatCannotBeLoadedFailsTheReadOrWriteInWords) {
    // The loader looks in LD_LIBRARY_PATH first: there, libzip is a stand-in without its
    // functions and libxlsxwriter is not a library at all.
    ScratchDir scratch("tovarin-libraries-");
    const fs::path libs = scratch.path() / "libs";
    fs::create_directories(libs);
    fs::copy_file(TOVARIN_STUB_LIBRARY, libs / TOVARIN_LIBZIP_SONAME);
    std::ofstream(libs / TOVARIN_LIBXLSXWRITER_SONAME) << "not a library\n";
    const std::string env = "LD_LIBRARY_PATH=" + quoted(libs);

    const ProcessRun read =
        run_cli(env, "analyze " + quoted(kAssets / "template_data.xlsx"), scratch);
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(
        read.err.rfind(
            "Could not load Excel: The library " TOVARIN_LIBZIP_SONAME " cannot be used (", 0),
        0u)
        << read.err;
    EXPECT_NE(read.err.find("zip_"), std::string::npos) << read.err;

    const fs::path table = scratch.path() / "t.xlsx", report = scratch.path() / "r.pdf";
    const ProcessRun write = run_cli(env,
                                     "analyze " + quoted(kAssets / "example.csv") + " --table " +
                                         quoted(table) + " --report " + quoted(report),
                                     scratch);
    EXPECT_EQ(write.status, 1);
    EXPECT_NE(write.err.find("Could not write " + table.string() +
                             ": the library " TOVARIN_LIBXLSXWRITER_SONAME " cannot be loaded ("),
              std::string::npos)
        << write.err;
    // No table written, not even a temporary file; the report needs no library.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(scratch.path())) left.push_back(entry.path());
    EXPECT_EQ(left.size(), 3u);  // libs/, stderr.txt and the report
    EXPECT_FALSE(fs::exists(table));
    EXPECT_TRUE(fs::exists(report));
}

// The message of the LibraryError `load` throws, or "loaded".
template <typename Load>
std::string load_failure(Load load) {
    try {
        load();
        return "loaded";
    } catch (const LibraryError& e) {
        return e.what();
    }
}

TEST(LibraryLoading, EachTableLoadsFromItsLibraryAndNoOther) {
    EXPECT_EQ(load_failure([] { load_libzip(TOVARIN_LIBZIP_SONAME); }), "loaded");
    EXPECT_EQ(load_failure([] { load_libxlsxwriter(TOVARIN_LIBXLSXWRITER_SONAME); }), "loaded");

    const std::string absent = load_failure([] { load_libzip("libtovarin-absent.so.0"); });
    EXPECT_EQ(absent.rfind("the library libtovarin-absent.so.0 cannot be loaded (", 0), 0u)
        << absent;
    const std::string other = load_failure([] { load_libzip(TOVARIN_LIBXLSXWRITER_SONAME); });
    EXPECT_EQ(other.rfind("the library " TOVARIN_LIBXLSXWRITER_SONAME " cannot be used (", 0), 0u)
        << other;
    EXPECT_NE(other.find("zip_"), std::string::npos) << other;
}

}  // namespace
