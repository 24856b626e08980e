// Time of the --json document of a table against the analysis behind it, in one process.
// Usage: bench_json FILE [REPEATS [THREADS]]   (threads: default every core) prints
// analysis_seconds=… json_seconds=… bytes=…

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "bench_timing.h"
#include "cli/json_output.h"
#include "engine/session/analysis_session.h"
#include "io/csv/csv_reader.h"
#include "io/load_table.h"
#include "platform/worker_threads.h"

namespace {

// Counts the bytes written and drops them.
class CountingBuf : public std::streambuf {
  public:
    std::size_t bytes = 0;

  protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++bytes;
        return c;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace tovarin;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_json FILE [REPEATS [THREADS]]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::stoi(argv[2]) : 5;
    set_worker_threads(argc > 3 ? std::stoi(argv[3])
                                : static_cast<int>(std::thread::hardware_concurrency()));
    AnalysisSession session;
    const double analysis = bench::median_seconds(repeats, [&] {
        DoseTable df = read_csv(argv[1]);
        add_default_columns(df);
        session.run_analysis(std::move(df), session.method);
    });
    CountingBuf buf;
    const double json = bench::median_seconds(repeats, [&] {
        buf.bytes = 0;
        std::ostream out(&buf);
        write_analysis_json(out, argv[1], session, nullptr, nullptr);
    });
    std::printf("analysis_seconds=%.6f json_seconds=%.6f bytes=%zu\n", analysis, json, buf.bytes);
    return 0;
}
