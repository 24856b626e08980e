// fit_combined_models (full, parallel and common joint fits with both tests) and the ratio
// table at LC50 and LC90 on the cleaned table of one CSV file. The per-treatment analysis
// that provides the cleaned table is not timed.
//
//   bench_combined_ratios FILE [REPEATS]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_timing.h"
#include "dataio/csv_reader.h"
#include "dataio/load_table.h"
#include "engine/combined.h"
#include "engine/probit.h"
#include "engine/ratios.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 10;
    tovarin::DoseTable df = tovarin::read_csv(argv[1]);
    tovarin::add_default_columns(df);
    const tovarin::ProbitRun run = tovarin::compute_probit_glm(df);
    std::size_t ratio_rows = 0;
    double parallel_p = 0;
    const double seconds = tovarin::bench::median_seconds(repeats, [&] {
        const tovarin::CombinedFit combo =
            tovarin::fit_combined_models(run.df_parsed, run.tcol, true);
        const tovarin::RatioTable ratios =
            tovarin::ratios_table(run.tcol, &combo, tovarin::parse_lcx_list("50, 90"));
        ratio_rows = ratios.size();
        parallel_p = combo.tests ? combo.tests->parallelism.p : -1;
    });
    std::printf("treatments=%zu ratio_rows=%zu parallelism_p=%.4g repeats=%d seconds=%.6f\n",
                run.results.size(), ratio_rows, parallel_p, repeats, seconds);
    return 0;
}
