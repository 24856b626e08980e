#include "engine/probit.h"
#include "engine/probit_clean.h"
#include "engine/probit_fit.h"

namespace tovarin {

namespace {

ProbitRun run_cleaned(CleanedTable cleaned) {
    ProbitRun run;
    for (const auto& [label, rows] : cleaned.treatments) {
        if (rows.empty()) continue;
        run.results.emplace(label, fit_treatment(label, cleaned.table, rows));
    }
    run.tox_df = build_tox_table(run.results);
    run.df_parsed = std::move(cleaned.table);
    run.tcol = std::move(cleaned.tcol);
    return run;
}

}  // namespace

ProbitRun compute_probit_glm(const DoseTable& df) { return run_cleaned(clean_dose_table(df)); }

ProbitRun compute_probit_glm(DoseTable&& df) {
    return run_cleaned(clean_dose_table(std::move(df)));
}

}  // namespace tovarin
