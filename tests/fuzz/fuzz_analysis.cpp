// libFuzzer target: a table read from any bytes (an .xlsx workbook when they start as a zip
// archive, an .xls workbook when they start as a compound document, CSV text otherwise) goes
// through the whole analysis as the window and the command line run
// it: the per-treatment fits, the model comparisons and the ratios, with the link and limits
// method picked from the input's length. Each step may refuse the table with its own error;
// nothing may crash, read out of bounds or throw anything else.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/glm/engine_error.h"
#include "engine/session/analysis_session.h"
#include "io/csv/csv_reader.h"
#include "io/formats.h"
#include "io/load_table.h"
#include "io/xlsx/xlsx_reader.h"
#include "platform/read_error.h"

namespace {

// The .xls reader takes a path: the bytes go to a file of this process's own.
tovarin::DoseTable read_xls_bytes(std::string_view bytes) {
    namespace fs = std::filesystem;
    static const std::string path = [] {
        std::error_code ec;
        const fs::path dir =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (dir / ("tovarin_fuzz_analysis_" + std::to_string(getpid()) + ".xls")).string();
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) __builtin_trap();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        __builtin_trap();
    std::fclose(f);
    return tovarin::read_spreadsheet(path);
}

tovarin::DoseTable read_table(std::string_view bytes) {
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return tovarin::read_xlsx_bytes(bytes);
    if (bytes.substr(0, 4) == std::string_view("\xD0\xCF\x11\xE0", 4)) return read_xls_bytes(bytes);
    return tovarin::read_csv_text(std::string(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovarin;
    DoseTable table;
    try {
        table = read_table(std::string_view(reinterpret_cast<const char*>(data), size));
        add_default_columns(table);
    } catch (const ReadError&) {
        return 0;
    }
    MethodChoices choices;
    const std::vector<Link>& links = Link::all();
    const std::vector<LimitsMethod>& limits = limits_methods();
    choices.link = links[size % links.size()];
    choices.limits = limits[(size / links.size()) % limits.size()];

    AnalysisSession session;
    try {
        if (session.run_analysis(std::move(table), choices)) return 0;
    } catch (const EngineError&) {
        return 0;
    }
    if (session.comparison_guard()) return 0;
    for (const bool adjust_by_g : {false, true}) {
        try {
            session.compute_comparisons(adjust_by_g);
        } catch (const EngineError&) {
            continue;
        }
        if (session.ratio_guard()) continue;
        for (const auto& [lcx, ref] : {std::pair<const char*, std::string>{"50, 90", ""},
                                       {"1, 99.9", session.results.rbegin()->first}}) {
            try {
                session.compute_ratios(lcx, ref);
            } catch (const EngineError&) {
            }
        }
    }
    return 0;
}
