// A run under profile-likelihood limits and the reads of its lethal-concentration tables, as
// the window reads them for its summary, its plot band and each table it shows. TREATMENTS
// treatments of ROWS rows (8 doses, ROWS / 8 rows at each) with dead drawn from a probit line
// by a fixed generator. Prints the median time of the run (on as many worker threads as the
// process may use: pin it with taskset) and of one read of every treatment's tables.
//
//   bench_profile_reads [TREATMENTS] [ROWS] [REPEATS]

#include <sched.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_timing.h"
#include "engine/probit/probit.h"
#include "platform/worker_threads.h"

namespace {

tovarin::DoseTable many_treatments(int treatments, int rows) {
    std::vector<tovarin::Cell> label, dose, n, dead;
    std::uint64_t state = 12345;
    auto uniform = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (int t = 0; t < treatments; ++t) {
        const double lc50 = 0.8 + 0.004 * t, slope = 2.0 + 0.01 * t;
        for (int i = 0; i < rows; ++i) {
            const double x = 0.25 * (i % 8) - 0.1 + 0.3 * (t % 3);
            const double p = 0.5 * std::erfc(-slope * (x - lc50) / std::sqrt(2.0));
            int k = 0;
            for (int s = 0; s < 10; ++s) k += uniform() < p;
            label.emplace_back("T" + std::to_string(1000 + t));
            dose.emplace_back(std::pow(10.0, x));
            n.emplace_back(10.0);
            dead.emplace_back(static_cast<double>(k));
        }
    }
    tovarin::DoseTable df;
    df.add_column(tovarin::Column::mixed("treatment", label));
    df.add_column(tovarin::Column::mixed("dose", dose));
    df.add_column(tovarin::Column::mixed("n", n));
    df.add_column(tovarin::Column::mixed("dead", dead));
    return df;
}

}  // namespace

int main(int argc, char** argv) {
    const int treatments = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 40;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
    cpu_set_t cpus;
    const int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    tovarin::set_worker_threads(threads);
    const tovarin::DoseTable df = many_treatments(treatments, rows);
    tovarin::MethodChoices method;
    method.limits = tovarin::LimitsMethod::Profile;
    tovarin::ProbitRun run;
    const double run_seconds = tovarin::bench::median_seconds(
        repeats, [&] { run = tovarin::compute_probit_glm(df, method); });
    double sum = 0;  // read, so that the reads are not left out
    const double read_seconds = tovarin::bench::median_seconds(repeats, [&] {
        for (const auto& [label, r] : run.results) {
            const tovarin::LcTables t = tovarin::lc_tables_of(r);
            sum += t.log[17].ci_lo;
        }
    });
    std::printf(
        "treatments=%zu rows=%d threads=%d repeats=%d run_seconds=%.6f "
        "read_all_tables_seconds=%.6f check=%.6g\n",
        run.results.size(), rows, threads, repeats, run_seconds, read_seconds, sum);
    return 0;
}
