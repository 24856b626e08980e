// The reader's share of a large analysis: writes one treatment's table of ROWS rows as CSV or
// .xlsx, or reads FILE (either format, by its extension) and then runs the loader's default
// columns and compute_probit_glm on it, printing the seconds and peak memory after each step.
// With --repeat N it loads FILE N times instead (read and default columns only) and prints the
// median milliseconds of each step; --threads N reads on N worker threads, --cli-heap grows
// and trims the heap as the command line does but maps every block of 128 KB or more fresh
// (the command line keeps those up to 1 MiB on its heap), so that each load of the loop pays
// for its new pages as one process's single load does.
//
//   bench_read_table make FILE ROWS        (FILE ending .csv or .xlsx)
//   bench_read_table read FILE [--read-only]
//   bench_read_table read FILE --repeat N [--threads N] [--cli-heap]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/bench_timing.h"
#include "engine/probit/probit.h"
#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "io/load_table.h"
#include "io/table_writers.h"
#include "platform/worker_threads.h"

namespace {

// Ten doses doubling from 0.25, 20 insects, deaths rising with the dose.
void row_values(std::size_t i, double& dose, std::int64_t& n, std::int64_t& dead) {
    const std::size_t k = i % 10;
    dose = 0.25 * static_cast<double>(1u << k);
    n = 20;
    dead = static_cast<std::int64_t>(k * 2 + (i / 10) % 3);
    if (dead > 20) dead = 20;
}

int make(const std::string& path, std::size_t rows) {
    double dose;
    std::int64_t n, dead;
    if (tovarin::is_spreadsheet_path(path)) {
        std::vector<double> d(rows);
        std::vector<std::int64_t> ns(rows), deads(rows);
        for (std::size_t i = 0; i < rows; ++i) row_values(i, d[i], ns[i], deads[i]);
        tovarin::DoseTable t;
        t.add_column(tovarin::Column::real("dose", std::move(d)));
        t.add_column(tovarin::Column::integer("n", std::move(ns)));
        t.add_column(tovarin::Column::integer("dead", std::move(deads)));
        tovarin::write_xlsx(t, path, "Data");
        return 0;
    }
    std::ofstream out(path, std::ios::binary);
    out << "dose,n,dead\n";
    char line[64];
    for (std::size_t i = 0; i < rows; ++i) {
        row_values(i, dose, n, dead);
        const int len = std::snprintf(line, sizeof line, "%g,%lld,%lld\n", dose,
                                      static_cast<long long>(n), static_cast<long long>(dead));
        out.write(line, len);
    }
    return out ? 0 : 1;
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

tovarin::DoseTable read_table(const std::string& path) {
    return tovarin::is_spreadsheet_path(path) ? tovarin::read_spreadsheet(path)
                                              : tovarin::read_csv(path);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int repeat_load(const std::string& path, int repeats) {
    std::vector<double> read_ms, defaults_ms;
    std::size_t rows = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        tovarin::DoseTable df = read_table(path);
        const double r = since(t0);
        tovarin::add_default_columns(df);
        defaults_ms.push_back((since(t0) - r) * 1e3);
        read_ms.push_back(r * 1e3);
        rows = df.rows();
    }
    std::printf("rows=%zu threads=%d repeats=%d read_ms=%.3f (least %.3f) defaults_ms=%.3f\n", rows,
                tovarin::worker_threads(), repeats, median(read_ms),
                *std::min_element(read_ms.begin(), read_ms.end()), median(defaults_ms));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return make(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (mode != "read" || argc < 3) {
        std::fprintf(stderr,
                     "usage: %s make FILE ROWS | read FILE [--read-only] [--repeat N] "
                     "[--threads N] [--cli-heap]\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[2];
    bool read_only = false;
    int repeats = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--read-only") {
            read_only = true;
        } else if (a == "--repeat" && i + 1 < argc) {
            repeats = std::atoi(argv[++i]);
        } else if (a == "--threads" && i + 1 < argc) {
            tovarin::set_worker_threads(std::atoi(argv[++i]));
        } else if (a == "--cli-heap") {
#if defined(__GLIBC__)
            mallopt(M_TOP_PAD, 4 << 20);
            mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (repeats > 0) return repeat_load(path, repeats);
    const auto t0 = std::chrono::steady_clock::now();
    tovarin::DoseTable df = read_table(path);
    const double read_s = since(t0);
    const double read_mb = tovarin::bench::peak_rss_mb();
    const std::size_t rows = df.rows();
    std::printf("rows=%zu read_seconds=%.3f read_peak_rss_mb=%.1f", rows, read_s, read_mb);
    if (!read_only) {
        tovarin::add_default_columns(df);
        const double defaults_s = since(t0);
        const double defaults_mb = tovarin::bench::peak_rss_mb();
        const tovarin::ProbitRun run = tovarin::compute_probit_glm(std::move(df));
        std::printf(
            " defaults_seconds=%.3f defaults_peak_rss_mb=%.1f treatments=%zu total_seconds=%.3f "
            "total_peak_rss_mb=%.1f",
            defaults_s - read_s, defaults_mb, run.results.size(), since(t0),
            tovarin::bench::peak_rss_mb());
    }
    std::printf("\n");
    return 0;
}
