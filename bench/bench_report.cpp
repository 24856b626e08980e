// Time to lay out and write the PDF report of 100 treatments with 200 ratio rows.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"
#include "report/layout/report_layout.h"
#include "report/pdf/pdf_writer.h"

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>
#define TOVARIN_HAVE_BENCHMARK 1
#else
#include <chrono>
#include <cstdio>
#endif

namespace {

using namespace tovarin;

struct HeldAnalysis {
    std::map<std::string, TreatmentResult> results;
    CombinedFit combo;
    RatioTable ratios;
};

// Filled by hand: the report only prints what it is given.
HeldAnalysis big_analysis() {
    static const double levels[35] = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09,
                                      0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                      0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.91,
                                      0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 0.99};
    HeldAnalysis a;
    for (int t = 0; t < 100; ++t) {
        TreatmentResult r;
        r.treatment = "Treatment " + std::to_string(t + 1);
        r.n_obs = 6;
        r.trials = 240;
        r.loglik = -101.234567 - t;
        r.pearson_chi2 = 3.2145;
        r.gof_df = 4;
        r.gof_p_pearson = 0.5226;
        r.lr_stat = 3.4;
        r.gof_p_lr = 0.4932;
        r.params_table[0] = {"Intercept", 1, -2.0, 0.3, -2.588, -1.412, 44.44, 1e-11};
        r.params_table[1] = {"Log10(dose)", 1, 2.5, 0.2, 2.108, 2.892, 156.25, 1e-20};
        for (double p : levels) {
            r.lc_table_log.push_back({p, 0.8 + p, 0.6 + p, 1.0 + p});
            r.lc_table_dose.push_back({p, 6.3 + p, 4.5 + p, 8.9 + p});
        }
        a.results[r.treatment] = std::move(r);
    }
    a.combo.tests = CombinedTests{{99, 120.5, 0.07}, {198, 1500.25, 0.0}};
    for (int i = 0; i < 200; ++i)
        a.ratios.push_back({i % 2 ? 90 : 50,
                            "Treatment 1",
                            "Treatment " + std::to_string(i / 2 + 2),
                            1.2345,
                            1.01,
                            1.5,
                            METHOD_FIELLER,
                            NOTE_FIELLER,
                            {}});
    return a;
}

std::string out_path() {
    return (std::filesystem::temp_directory_path() / "tovarin-bench-report.pdf").string();
}

}  // namespace

#ifdef TOVARIN_HAVE_BENCHMARK

static void BM_ReportLayout(benchmark::State& state) {
    const HeldAnalysis a = big_analysis();
    for (auto _ : state) benchmark::DoNotOptimize(layout_report(a.results, &a.combo, &a.ratios));
}
BENCHMARK(BM_ReportLayout)->Unit(benchmark::kMillisecond);

// The whole export: layout, rendering and the atomic write of the file.
static void BM_ExportReport(benchmark::State& state) {
    const HeldAnalysis a = big_analysis();
    const std::string path = out_path();
    for (auto _ : state) export_report(a.results, &a.combo, &a.ratios, path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_ExportReport)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

#else

int main() {
    const HeldAnalysis a = big_analysis();
    const std::string path = out_path();
    const auto start = std::chrono::steady_clock::now();
    const int rounds = 10;
    for (int i = 0; i < rounds; ++i) export_report(a.results, &a.combo, &a.ratios, path);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("export_report, 100 treatments, 200 ratio rows: %.1f ms\n", took.count() / rounds);
    std::filesystem::remove(path);
}

#endif
