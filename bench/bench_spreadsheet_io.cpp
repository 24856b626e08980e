// Spreadsheet intake and export: how fast hostile workbooks are refused (each must fail in
// well under a second) and the throughput of a large, ordinary table written and read back.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "io/table_writers.h"
#include "io/xlsx/xlsx_reader.h"
#include "platform/read_error.h"

namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) {
    return (fs::path(__FILE__).parent_path().parent_path() / "tests/io/fixtures" / name).string();
}

void hostile(benchmark::State& state, const char* name) {
    const std::string path = fixture(name);
    for (auto _ : state) {
        try {
            tovarin::read_xlsx(path);
            state.SkipWithError("the hostile workbook was read");
            return;
        } catch (const tovarin::ReadError&) {
        }
    }
}
BENCHMARK_CAPTURE(hostile, bomb_ratio, "hostile_bomb_ratio.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile, bomb_size, "hostile_bomb_size.xlsx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile, laughs, "hostile_laughs.xlsx")->Unit(benchmark::kMillisecond);

tovarin::DoseTable big_table(std::size_t rows) {
    std::vector<tovarin::Cell> treatment(rows);
    std::vector<double> dose(rows);
    std::vector<std::int64_t> n(rows, 20), dead(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        treatment[i] = std::string("T") + std::to_string(i % 50);
        dose[i] = 0.5 * static_cast<double>(1 + i % 7);
        dead[i] = static_cast<std::int64_t>(i % 21);
    }
    tovarin::DoseTable t;
    t.add_column(tovarin::Column::mixed("treatment", std::move(treatment)));
    t.add_column(tovarin::Column::real("dose", std::move(dose)));
    t.add_column(tovarin::Column::integer("n", std::move(n)));
    t.add_column(tovarin::Column::integer("dead", std::move(dead)));
    return t;
}

void xlsx_round_trip(benchmark::State& state) {
    const auto rows = static_cast<std::size_t>(state.range(0));
    const tovarin::DoseTable t = big_table(rows);
    const std::string path = (fs::temp_directory_path() / "tovarin_bench_big.xlsx").string();
    tovarin::write_xlsx(t, path, "Data");
    for (auto _ : state) {
        tovarin::DoseTable back = tovarin::read_xlsx(path);
        if (back.rows() != rows) state.SkipWithError("row count differs");
        benchmark::DoNotOptimize(back);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
    fs::remove(path);
}
BENCHMARK(xlsx_round_trip)->Arg(100000)->Unit(benchmark::kMillisecond);

void xlsx_write(benchmark::State& state) {
    const tovarin::DoseTable t = big_table(static_cast<std::size_t>(state.range(0)));
    const std::string path = (fs::temp_directory_path() / "tovarin_bench_write.xlsx").string();
    for (auto _ : state) tovarin::write_xlsx(t, path, "Data");
    fs::remove(path);
}
BENCHMARK(xlsx_write)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
