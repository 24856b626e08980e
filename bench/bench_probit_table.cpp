// read_csv, the loader's default columns and compute_probit_glm on one CSV file, as
// tovarin-cli runs them (the loaded table handed over, not copied). Prints the median time and
// the peak memory of the process. LINK (probit, logit, cloglog) chooses the model.
//
//   bench_probit_table FILE [REPEATS] [LINK]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench/bench_timing.h"
#include "engine/probit/probit.h"
#include "io/csv/csv_reader.h"
#include "io/load_table.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS] [LINK]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    tovarin::MethodChoices method;
    if (argc > 3) {
        const auto link = tovarin::Link::from_name(argv[3]);
        if (!link) {
            std::fprintf(stderr, "unknown link %s\n", argv[3]);
            return 2;
        }
        method.link = *link;
    }
    std::size_t treatments = 0, rows = 0;
    const double seconds = tovarin::bench::median_seconds(repeats, [&] {
        tovarin::DoseTable df = tovarin::read_csv(path);
        tovarin::add_default_columns(df);
        rows = df.rows();
        const tovarin::ProbitRun run = tovarin::compute_probit_glm(std::move(df), method);
        treatments = run.results.size();
    });
    std::printf("rows=%zu treatments=%zu repeats=%d seconds=%.6f peak_rss_mb=%.1f\n", rows,
                treatments, repeats, seconds, tovarin::bench::peak_rss_mb());
    return 0;
}
