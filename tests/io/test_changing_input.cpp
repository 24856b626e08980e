// Files that change while they are read are refused, on every way of reading a CSV file and an
// .xls workbook; files that are plainly no text table are refused from their first bytes.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>  // the address-space limit of the death test below
#endif
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "io/xls/xls_reader.h"
#include "platform/input_file.h"
#include "platform/read_error.h"
#include "platform/worker_threads.h"
#include "spreadsheet_test_util.h"
#include "xlsx_test_package.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

template <class Read>
std::string error_of(Read&& read) {
    try {
        read();
    } catch (const ReadError& e) {
        return e.what();
    }
    return "<no error>";
}

// What a writer does to the file during the read, run between the read and its check.
std::function<void(const std::string&)> g_change;
void run_change(const std::string& path) {
    if (g_change) g_change(path);
}
struct ChangeDuringRead {
    explicit ChangeDuringRead(std::function<void(const std::string&)> change) {
        g_change = std::move(change);
        set_check_unchanged_hook(run_change);
    }
    ~ChangeDuringRead() {
        set_check_unchanged_hook(nullptr);
        g_change = nullptr;
    }
};

struct ThreadsGuard {
    explicit ThreadsGuard(int threads) { set_worker_threads(threads); }
    ~ThreadsGuard() { set_worker_threads(1); }
};

// The changes a writer can make: cut the file short, add to it, rewrite it in place.
const std::pair<const char*, std::function<void(const std::string&)>> kChanges[] = {
    {"cut short", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) - 1); }},
    {"grown",
     [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "7\n"; }},
    {"rewritten in place",
     [](const std::string& p) {
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
     }},
};

std::string changed_text(const test::TempFile& f) {
    return f.str() + " changed while it was being read; try again when it is complete";
}

TEST(ChangingInput, AFileChangedAfterItsOpeningIsRefused) {
    test::TempFile f("changing.csv");
    for (const auto& [what, change] : kChanges) {
        write_file(f.path, "dose,n,dead\n1,10,3\n2,10,6\n");
        const InputFile in = open_input_file(f.str());
        change(f.str());
        EXPECT_EQ(error_of([&] { read_file_bytes(in, f.str()); }), changed_text(f)) << what;
    }
    // the bytes as they are when nothing changed
    write_file(f.path, "dose,n,dead\n1,10,3\n");
    const InputFile in = open_input_file(f.str());
    EXPECT_EQ(read_file_bytes(in, f.str()).view(), "dose,n,dead\n1,10,3\n");
}

TEST(ChangingInput, EveryWayOfReadingACsvFileRefusesIt) {
    // a cut last row would read as another number: "Female,32,20,16" as "Female,32,20,1"
    const std::string small = "treatment,dose,n,dead\nMale,4,20,5\nFemale,32,20,16\n";
    // larger than the 64 KB looked at before the file is read whole, on one thread and on
    // several, quoted from its header on or not
    std::string large = "treatment,dose,n,dead\n", quoted = "\"treatment\",dose,n,dead\n";
    for (int i = 0; i < 40000; ++i) {
        const std::string row =
            "," + std::to_string(1 << (i % 5)) + ",20," + std::to_string(i % 20);
        large += "T" + std::to_string(i / 5) + row + "\n";
        quoted += "\"T" + std::to_string(i / 5) + "\"" + row + "\n";
    }
    struct Case {
        const char* name;
        const std::string* bytes;
        int threads;
    };
    const Case cases[] = {
        {"small", &small, 1},
        {"large, one thread", &large, 1},
        {"large, threads", &large, 4},
        {"quoted, threads", &quoted, 4},
    };
    test::TempFile f("changing_rows.csv");
    for (const Case& c : cases) {
        const ThreadsGuard threads(c.threads);
        write_file(f.path, *c.bytes);
        const std::size_t rows = read_csv(f.str()).rows();  // read as it is when unchanged
        EXPECT_GT(rows, 0u) << c.name;
        for (const auto& [what, change] : kChanges) {
            write_file(f.path, *c.bytes);
            const ChangeDuringRead during(change);
            EXPECT_EQ(error_of([&] { read_csv(f.str()); }), changed_text(f))
                << c.name << ", " << what;
        }
    }
}

TEST(ChangingInput, AnXlsWorkbookChangedWhileReadIsRefused) {
    test::TempFile f("changing.xls");
    std::ifstream in(test::fixture("lo_budworm.xls"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [what, change] : kChanges) {
        write_file(f.path, bytes);
        const ChangeDuringRead during(change);
        EXPECT_EQ(error_of([&] { read_xls(f.str()); }), changed_text(f)) << what;
    }
    write_file(f.path, bytes);
    EXPECT_GT(read_xls(f.str()).rows(), 0u);
}

TEST(ChangingInput, TextInOtherUnicodeFormsIsNamedOnEveryWayOfReading) {
    // small files and files larger than the 64 KB looked at before the file is read whole
    const std::pair<std::string, const char*> marks[] = {
        {std::string("\xFF\xFE", 2), "The file is UTF-16 text"},
        {std::string("\xFE\xFF", 2), "The file is UTF-16 text"},
        {std::string("\xFF\xFE\0\0", 4), "The file is UTF-32 text"},
        {std::string("\0\0\xFE\xFF", 4), "The file is UTF-32 text"},
    };
    test::TempFile f("unicode.csv");
    for (const int threads : {1, 4}) {
        const ThreadsGuard guard(threads);
        for (const auto& [mark, reason] : marks) {
            for (const std::size_t size : {std::size_t{16}, std::size_t{300000}}) {
                write_file(f.path, mark + std::string(size, 'a'));
                EXPECT_EQ(error_of([&] { read_csv(f.str()); }).rfind(reason, 0), 0u)
                    << reason << ", " << size << " bytes, " << threads << " threads";
            }
        }
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVARIN_NO_MEMORY_LIMIT 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(TOVARIN_NO_MEMORY_LIMIT) && !defined(_WIN32)
// In a child process whose address space may grow by 32 MB only, reads `path` on `threads`
// threads and prints the error text.
void read_with_little_memory(const std::string& path, int threads) {
    set_worker_threads(threads);
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (32u << 20);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    try {
        read_table_as(kCsvInput, path);
    } catch (const ReadError& e) {
        std::fprintf(stderr, "[%s]", e.what());
        std::exit(0);
    }
    std::exit(1);
}

TEST(ChangingInputDeathTest, BinaryFilesAreRefusedBeforeTheyAreReadWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1 GB of holes after a header: held whole, it would not fit in the room the child has
    // (a name without the process id: the child writes the same file again before it reads)
    const fs::path f = fs::temp_directory_path() / "tovarin_changing_input_sparse.csv";
    write_file(f, "dose,n,dead\n");
    fs::resize_file(f, std::uintmax_t{1} << 30);
    for (const int threads : {1, 4}) {
        EXPECT_EXIT(
            read_with_little_memory(f.string(), threads), ::testing::ExitedWithCode(0),
            "\\[The file is not a text table \\(it holds binary data\\): " + f.string() + "\\]")
            << threads << " threads";
    }
    fs::remove(f);
}
#endif

}  // namespace
}  // namespace tovarin
