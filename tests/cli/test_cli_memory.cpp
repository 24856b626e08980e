// Memory running out in an analysis, on any of its threads, ends it in words with exit status
// 1, never in an abort: under an address-space limit in a child process.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVARIN_NO_MEMORY_LIMIT 1
#endif
#endif
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(TOVARIN_NO_MEMORY_LIMIT)
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_run.h"
#include "platform/worker_threads.h"

namespace tovarin {
namespace {

namespace fs = std::filesystem;

// Lets the address space of this process grow by `headroom` bytes only. Every thread then
// allocates from one heap: a heap of a thread's own reserves 64 MB of addresses at once, so
// what fits would depend on which threads happen to allocate first.
void limit_memory(std::size_t headroom) {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
}

// In the child: the command line's run of `args` on `threads` threads with `headroom` bytes to
// grow by; its stderr is printed and its status is the child's.
void cli_with_little_memory(const std::vector<std::string>& args, int threads,
                            std::size_t headroom) {
    set_worker_threads(threads);
    limit_memory(headroom);
    const test::CliRun r = test::cli(args);
    std::fprintf(stderr, "%s", r.err.c_str());
    std::exit(r.status);
}

TEST(OutOfMemoryDeathTest, WorkerThreadsThatCannotStartOrAllocateEndInOneBadAlloc) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // each unit holds 4 MB until the end, on 32 threads (each with a stack of its own to map),
    // and nested calls start threads of their own: memory runs out on several threads at once
    auto run = [] {
        set_worker_threads(32);
        limit_memory(96u << 20);
        std::vector<std::vector<char>> held(64 * 8);
        try {
            for_each_index(64, [&](std::size_t i) {
                for_each_index(8, [&](std::size_t j) { held[i * 8 + j].assign(4u << 20, 'x'); });
            });
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "[bad_alloc]");
            std::exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[%s]", e.what());
            std::exit(2);
        }
        std::exit(3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "\\[bad_alloc\\]");
}

TEST(OutOfMemoryDeathTest, AnAnalysisOutOfMemorySaysSoAndNamesItsSize) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 300,000 treatments of two rows (about 9 MB): read and split within the room, analysed not
    // (a name of its own without the process id: the child that runs the analysis writes the
    // same file again before it)
    const fs::path csv = fs::temp_directory_path() / "tovarin_cli_memory_many_treatments.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "treatment,dose,n,dead\n";
        for (int t = 0; t < 300000; ++t) out << 'T' << t << ",1,20,3\nT" << t << ",4,20,12\n";
    }
    const std::string expected = "Analysis failed: not enough memory to analyse " + csv.string() +
                                 " \\(600000 rows, 300000 treatments\\)\n";
    for (const int threads : {1, 8}) {
        EXPECT_EXIT(cli_with_little_memory({"analyze", csv.string()}, threads, 256u << 20),
                    ::testing::ExitedWithCode(1), "^" + expected + "$")
            << threads << " threads";
    }
    fs::remove(csv);
}

}  // namespace
}  // namespace tovarin

#endif
