// fit_combined_models (full, parallel and common joint fits with both tests) and the ratio
// table at LC50 and LC90 on the cleaned table of one CSV file. The per-treatment analysis
// that provides the cleaned table is not timed. The resident memory before the first run and
// after the last one tells what a held comparison leaves behind (as after the window's "Compute
// Ratios", whose handler does this work).
//
//   bench_combined_ratios FILE [REPEATS]

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/bench_timing.h"
#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"
#include "io/csv/csv_reader.h"
#include "io/load_table.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 10;
    tovarin::DoseTable df = tovarin::read_csv(argv[1]);
    tovarin::add_default_columns(df);
    const tovarin::ProbitRun run = tovarin::compute_probit_glm(df);
    const double rss_before = tovarin::bench::resident_mb();
    std::optional<tovarin::CombinedFit> held_combo;
    tovarin::RatioTable held_ratios;
    std::size_t ratio_rows = 0;
    double parallel_p = 0;
    const double seconds = tovarin::bench::median_seconds(repeats, [&] {
        // the last comparison and ratio table stay held, as the window holds them
        held_combo.reset();
        held_ratios.clear();
        held_combo = tovarin::fit_combined_models(*run.df_parsed, run.tcol, true);
        held_ratios =
            tovarin::ratios_table(run.tcol, &*held_combo, tovarin::parse_lcx_list("50, 90"));
        ratio_rows = held_ratios.size();
        parallel_p = held_combo->tests ? held_combo->tests->parallelism.p : -1;
    });
    const double rss_after = tovarin::bench::resident_mb();
    std::printf(
        "treatments=%zu ratio_rows=%zu parallelism_p=%.4g repeats=%d seconds=%.6f "
        "rss_before_mb=%.1f rss_after_mb=%.1f peak_rss_mb=%.1f\n",
        run.results.size(), ratio_rows, parallel_p, repeats, seconds, rss_before, rss_after,
        tovarin::bench::peak_rss_mb());
    return 0;
}
