#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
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

std::vector<std::string> tox_columns(double confidence) {
    std::vector<std::string> columns = tox_columns();
    if (confidence != DEFAULT_CONFIDENCE)
        for (const char* lc : {"LC50", "LC90"})
            for (std::string& c : columns)
                if (c.rfind(lc, 0) == 0)
                    c = std::string(lc) + " (" + percent_text(confidence) + "% CI)";
    return columns;
}

DoseTable build_tox_table(const std::map<std::string, TreatmentResult>& results,
                          const TreatmentFailures& failures, double confidence) {
    DoseTable out;
    if (results.empty() && failures.empty()) return out;
    const std::vector<std::string> h = tox_columns(confidence);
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
    std::vector<std::int64_t> observations(m), trials(m), df(m);
    // with failures the DF column holds "NA" beside the whole numbers
    std::vector<Cell> df_cells(failures.empty() ? 0 : m);
    // each failure's row: the failures in row order
    std::vector<std::size_t> failure_of(failures.empty() ? 0 : m);
    for (std::size_t i = 0, k = 0; i < failure_of.size(); ++i)
        if (!rows[i]) failure_of[i] = k++;
    // the nine text columns, in header order
    constexpr std::size_t kText[] = {0, 3, 4, 6, 7, 8, 9, 10, 11};
    constexpr std::size_t kTexts = std::size(kText);
    std::array<Column, kTexts> texts;
    for (std::size_t k = 0; k < kTexts; ++k) {
        texts[k] = Column::texts(h[kText[k]]);
        texts[k].text_ends.reserve(m);
    }
    // the rows' texts are independent: formed on the worker threads, a block of rows each, and
    // joined a stretch of blocks at a time, so that only the stretch is ever held twice
    constexpr std::size_t kBlock = 64, kStretch = 256;
    const std::size_t blocks = (m + kBlock - 1) / kBlock;
    std::vector<std::array<Column, kTexts>> parts(std::min(blocks, kStretch));
    for (auto& part : parts) part.fill(Column::texts(std::string()));
    for (std::size_t first = 0; first < blocks; first += kStretch) {
        const std::size_t count = std::min(kStretch, blocks - first);
        for_each_index(count, [&](std::size_t k) {
            std::array<Column, kTexts>& part = parts[k];
            for (Column& c : part) {
                c.text.clear();
                c.text_ends.clear();
            }
            const std::size_t b = first + k;
            for (std::size_t i = b * kBlock; i < std::min(m, (b + 1) * kBlock); ++i) {
                if (!rows[i]) {
                    // "NA" in every cell the fit would give; a line-free estimate gives the
                    // LC50 with its limits and names itself in the Distribution cell
                    const TreatmentFailure& x = *failed[failure_of[i]];
                    observations[i] = x.n_obs;
                    trials[i] = x.trials;
                    df_cells[i] = std::string("NA");
                    part[0].add_text(x.treatment);
                    for (std::size_t c = 1; c < kTexts; ++c) {
                        if (x.estimate && c == 1)
                            part[c].add_text(x.estimate->binomial ? "Binomial"
                                                                  : "Spearman\u2013K\u00e4rber");
                        else if (x.estimate && c == 4)
                            part[c].add_text(with_limits(x.estimate->LC50, false));
                        else
                            part[c].add_text("NA");
                    }
                    continue;
                }
                const TreatmentResult& r = *rows[i];
                observations[i] = r.n_obs;
                trials[i] = r.trials;
                df[i] = r.gof_df;
                if (!df_cells.empty()) df_cells[i] = static_cast<std::int64_t>(r.gof_df);
                const ParamRow& s = r.params_table[1];
                part[0].add_text(r.treatment);
                part[1].add_text(r.distribution);
                part[2].add_text(fmt_g(r.loglik, 6));
                part[3].add_text(fmt_f(s.estimate, 4) + " \u00b1 " + fmt_f(s.std_error, 4));
                part[4].add_text(with_limits(r.LC50, r.limits_absent));
                part[5].add_text(with_limits(r.LC90, r.limits_absent));
                part[6].add_text(with_p(r.pearson_chi2, r.gof_p_pearson));
                part[7].add_text(with_p(r.lr_stat, r.gof_p_lr));
                part[8].add_text(r.fit_ok ? "OK" : "Lack of fit");
            }
        });
        for (std::size_t k = 0; k < count; ++k)
            for (std::size_t c = 0; c < kTexts; ++c)
                for (std::size_t i = 0; i < parts[k][c].size(); ++i)
                    texts[c].add_text(parts[k][c].text_at(i));
    }
    out.add_column(std::move(texts[0]));
    out.add_column(Column::integer(h[1], std::move(observations)));
    out.add_column(Column::integer(h[2], std::move(trials)));
    out.add_column(std::move(texts[1]));
    out.add_column(std::move(texts[2]));
    out.add_column(df_cells.empty() ? Column::integer(h[5], std::move(df))
                                    : Column::mixed(h[5], std::move(df_cells)));
    for (std::size_t k = 3; k < kTexts; ++k) out.add_column(std::move(texts[k]));
    // a run under "tsk" or "auto" says beside each treatment which method gave it and why
    const bool with_method =
        std::any_of(results.begin(), results.end(),
                    [](const auto& e) { return !e.second.method_reason.empty(); }) ||
        std::any_of(failures.begin(), failures.end(),
                    [](const auto& e) { return estimated(e.second); });
    if (with_method) {
        Column methods = Column::texts(METHOD_COLUMN);
        for (std::size_t i = 0; i < m; ++i) {
            if (rows[i]) {
                methods.add_text(rows[i]->method_reason.text());
            } else {
                const TreatmentFailure& x = *failed[failure_of[i]];
                methods.add_text(x.estimate ? x.method_reason : "NA");
            }
        }
        out.add_column(std::move(methods));
    }
    return out;
}

std::size_t failure_count(const std::map<std::string, TreatmentFailure>& failures) {
    return static_cast<std::size_t>(std::count_if(
        failures.begin(), failures.end(), [](const auto& e) { return !estimated(e.second); }));
}

std::string failures_status_line(std::size_t fitted, std::size_t failed) {
    if (failed == 0) return {};
    return "\u26a0\ufe0f " + std::to_string(failed) + " of " + std::to_string(fitted + failed) +
           " treatments could not be fitted";
}

}  // namespace tovarin
