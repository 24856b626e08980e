#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/probit/number_format.h"
#include "engine/probit/probit.h"
#include "platform/worker_threads.h"

namespace tovarin {

namespace {

// "6.31 (4.488–8.87)"; limits that do not exist read "NA", as in "6.31 (NA–NA)"
std::string with_limits(const std::array<double, 3>& v, bool absent) {
    return fmt_g(v[0], 4) + " (" + lc_limit_text(v[1], absent) + "\u2013" +
           lc_limit_text(v[2], absent) + ")";
}

// "3.215 (0.3597)"
std::string with_p(double stat, double p) { return fmt_g(stat, 4) + " (" + fmt_p(p) + ")"; }

}  // namespace

std::string lc_limit_text(double v, bool absent, int significant) {
    return absent && std::isnan(v) ? "NA" : fmt_g(v, significant);
}

const std::vector<std::string>& tox_columns() {
    static const std::vector<std::string> columns = {"Treatment",
                                                     "Observations",
                                                     "Trials",
                                                     "Distribution",
                                                     "LogLik",
                                                     "DF",
                                                     "Slope (\u00b1SE)",
                                                     "LC50 (95% CI)",
                                                     "LC90 (95% CI)",
                                                     "Pearson \u03c7\u00b2 (p)",
                                                     "LR \u03c7\u00b2 (p)",
                                                     "GOF"};
    return columns;
}

DoseTable build_tox_table(const std::map<std::string, TreatmentResult>& results,
                          const TreatmentFailures& failures) {
    DoseTable out;
    if (results.empty() && failures.empty()) return out;
    const auto& h = tox_columns();
    // the rows in label order: a fitted treatment's result, or else its failure
    std::vector<const TreatmentResult*> rows;
    std::vector<const TreatmentFailure*> failed;
    rows.reserve(results.size() + failures.size());
    auto f = failures.begin();
    for (const auto& entry : results) {
        for (; f != failures.end() && f->first < entry.first; ++f) {
            rows.push_back(nullptr);
            failed.push_back(&f->second);
        }
        rows.push_back(&entry.second);
    }
    for (; f != failures.end(); ++f) {
        rows.push_back(nullptr);
        failed.push_back(&f->second);
    }
    const std::size_t m = rows.size();
    std::vector<Cell> treatment(m), distribution(m), loglik(m), slope(m), lc50(m), lc90(m),
        pearson(m), lr(m), gof(m), df_cells(failures.empty() ? 0 : m);
    std::vector<std::int64_t> observations(m), trials(m), df(m);
    // the failures' rows, in order: "NA" in every cell the fit would give
    for (std::size_t i = 0, k = 0; i < m; ++i) {
        if (rows[i]) continue;
        const TreatmentFailure& x = *failed[k++];
        treatment[i] = x.treatment;
        observations[i] = x.n_obs;
        trials[i] = x.trials;
        const Cell na = std::string("NA");
        distribution[i] = loglik[i] = slope[i] = lc50[i] = lc90[i] = pearson[i] = lr[i] = gof[i] =
            df_cells[i] = na;
    }
    // the rows' texts are independent: formed on the worker threads, a block of rows each
    constexpr std::size_t kBlock = 64;
    for_each_index((m + kBlock - 1) / kBlock, [&](std::size_t b) {
        for (std::size_t i = b * kBlock; i < std::min(m, (b + 1) * kBlock); ++i) {
            if (!rows[i]) continue;
            const TreatmentResult& r = *rows[i];
            treatment[i] = r.treatment;
            observations[i] = r.n_obs;
            trials[i] = r.trials;
            distribution[i] = r.distribution;
            loglik[i] = fmt_g(r.loglik, 6);
            df[i] = r.gof_df;
            if (!df_cells.empty()) df_cells[i] = static_cast<std::int64_t>(r.gof_df);
            const ParamRow& s = r.params_table[1];
            slope[i] = fmt_f(s.estimate, 4) + " \u00b1 " + fmt_f(s.std_error, 4);
            lc50[i] = with_limits(r.LC50, r.limits_absent);
            lc90[i] = with_limits(r.LC90, r.limits_absent);
            pearson[i] = with_p(r.pearson_chi2, r.gof_p_pearson);
            lr[i] = with_p(r.lr_stat, r.gof_p_lr);
            gof[i] = std::string(r.fit_ok ? "OK" : "Lack of fit");
        }
    });
    out.add_column(Column::mixed(h[0], std::move(treatment)));
    out.add_column(Column::integer(h[1], std::move(observations)));
    out.add_column(Column::integer(h[2], std::move(trials)));
    out.add_column(Column::mixed(h[3], std::move(distribution)));
    out.add_column(Column::mixed(h[4], std::move(loglik)));
    // with failures the column holds "NA" beside the whole numbers
    out.add_column(df_cells.empty() ? Column::integer(h[5], std::move(df))
                                    : Column::mixed(h[5], std::move(df_cells)));
    out.add_column(Column::mixed(h[6], std::move(slope)));
    out.add_column(Column::mixed(h[7], std::move(lc50)));
    out.add_column(Column::mixed(h[8], std::move(lc90)));
    out.add_column(Column::mixed(h[9], std::move(pearson)));
    out.add_column(Column::mixed(h[10], std::move(lr)));
    out.add_column(Column::mixed(h[11], std::move(gof)));
    return out;
}

std::string failures_status_line(std::size_t fitted, std::size_t failed) {
    if (failed == 0) return {};
    return "\u26a0\ufe0f " + std::to_string(failed) + " of " + std::to_string(fitted + failed) +
           " treatments could not be fitted";
}

}  // namespace tovarin
