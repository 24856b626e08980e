#include "cli/json_output.h"

#include <cstdint>

#include "cli/json_study.h"
#include "cli/json_writer.h"
#include "common/app_constants.h"
#include "engine/joint/pair_ratios.h"
#include "engine/joint/ratio_bootstrap.h"
#include "engine/probit/bootstrap_limits.h"

namespace tovarin {

namespace {

void write_vector(JsonWriter& w, const Eigen::VectorXd& v) {
    w.begin_array(true);
    for (Eigen::Index i = 0; i < v.size(); ++i) w.real(v[i]);
    w.end_array();
}

void write_matrix(JsonWriter& w, const Eigen::MatrixXd& m) {
    w.begin_array(false);
    for (Eigen::Index r = 0; r < m.rows(); ++r) {
        w.begin_array(true);
        for (Eigen::Index c = 0; c < m.cols(); ++c) w.real(m(r, c));
        w.end_array();
    }
    w.end_array();
}

void write_triple(JsonWriter& w, const std::array<double, 3>& t) {
    w.begin_array(true);
    for (double v : t) w.real(v);
    w.end_array();
}

void write_lc_table(JsonWriter& w, const LcTable& table, const char* value_name) {
    w.begin_array(false);
    for (const auto& row : table) {
        w.begin_object();
        w.key("p").real(row.p);
        w.key(value_name).real(row.value);
        w.key("ci_lo").real(row.ci_lo);
        w.key("ci_hi").real(row.ci_hi);
        w.end_object();
    }
    w.end_array();
}

void write_cell(JsonWriter& w, const Cell& c) {
    if (is_missing(c)) return w.null();
    if (const auto* i = std::get_if<std::int64_t>(&c)) return w.value(*i);
    if (const auto* d = std::get_if<double>(&c)) return w.real(*d);
    if (const auto* b = std::get_if<bool>(&c)) return w.value(*b);
    w.value(cell_text(c));
}

void write_test(JsonWriter& w, const LrtTest& t) {
    w.begin_object();
    w.key("df").value(t.df);
    w.key("D").real(t.D);
    w.key("p").real(t.p);
    w.end_object();
}

// Rows `rows` of `S` at its columns `cols`.
void write_block(JsonWriter& w, const Eigen::MatrixXd& S, Eigen::Index first_row, Eigen::Index rows,
                 Eigen::Index first_col, Eigen::Index cols) {
    w.begin_array(false);
    for (Eigen::Index r = first_row; r < first_row + rows; ++r) {
        w.begin_array(true);
        for (Eigen::Index c = first_col; c < first_col + cols; ++c) w.real(S(r, c));
        w.end_array();
    }
    w.end_array();
}

void write_names(JsonWriter& w, const GlmFit& fit, const std::vector<int>& cols,
                 std::size_t first) {
    w.begin_array(true);
    for (std::size_t i = first; i < cols.size(); ++i)
        w.value(fit.columns[static_cast<std::size_t>(cols[i])]);
    w.end_array();
}

// A joint model's covariance in the blocks the ratios read, as the information couples its
// columns: `const` and `log10dose`, then for each level after the first its own columns (its
// dummy, and its interaction in the full model) with their entries against `const` and
// `log10dose`. The entries between two levels' columns are left out: the whole matrix of 5,000
// levels would be gigabytes of text.
void write_joint_covariance(JsonWriter& w, const GlmFit& fit,
                            const std::vector<std::string>& levels) {
    const std::vector<int> shared{0, 1};
    w.begin_object();
    w.key("shared").begin_object();
    w.key("columns");
    write_names(w, fit, shared, 0);
    w.key("block");
    write_block(w, fit.covariance_block(shared), 0, 2, 0, 2);
    w.end_object();
    w.key("levels").begin_array(false);
    const int others = static_cast<int>(levels.size()) - 1;
    // a level's columns: one of each kind (dummies, then interactions), `others` apart
    const int kinds = others > 0 ? (static_cast<int>(fit.columns.size()) - 2) / others : 0;
    for (int level = 1; kinds > 0 && level <= others; ++level) {
        std::vector<int> cols = shared;
        for (int kind = 0; kind < kinds; ++kind) cols.push_back(1 + level + kind * others);
        const Eigen::MatrixXd S = fit.covariance_block(cols);
        w.begin_object();
        w.key("level").value(levels[static_cast<std::size_t>(level)]);
        w.key("columns");
        write_names(w, fit, cols, 2);
        w.key("block");
        write_block(w, S, 2, kinds, 2, kinds);
        w.key("with_shared");
        write_block(w, S, 2, kinds, 0, 2);
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

// A fit's record; a joint model's (`levels` given) holds its covariance in blocks.
void write_fit(JsonWriter& w, const GlmFit& fit, const std::vector<std::string>* levels = nullptr) {
    w.begin_object();
    w.key("columns").strings(fit.columns);
    w.key("coefficients");
    write_vector(w, fit.coefficients);
    w.key("covariance");
    if (levels)
        write_joint_covariance(w, fit, *levels);
    else
        write_matrix(w, fit.covariance_matrix());
    w.key("std_errors");
    write_vector(w, fit.std_errors);
    w.key("pearson_chi2").real(fit.pearson_chi2);
    w.key("deviance").real(fit.deviance);
    w.key("loglik").real(fit.loglik);
    w.key("df_resid").real(fit.df_resid);
    w.key("rank").value(fit.rank);
    w.end_object();
}

void write_heterogeneity(JsonWriter& w, const Heterogeneity& h) {
    w.begin_object();
    w.key("h").real(h.h);
    w.key("df").value(h.df);
    w.key("p").real(h.p);
    w.key("applied").value(h.applied);
    w.key("critical").real(h.critical);
    w.end_object();
}

// `results`: under bootstrap limits, the resamples whose fit failed are counted over them;
// `combo`: so are those of the joint model the ratios were resampled from, when they were.
void write_method(JsonWriter& w, const MethodChoices& m,
                  const std::map<std::string, TreatmentResult>* results = nullptr,
                  const CombinedFit* combo = nullptr) {
    w.begin_object();
    for (const MethodEntry& e : method_entries(m)) w.key(e.key).value(e.value);
    if (m.limits == LimitsMethod::Bootstrap && results) {
        std::int64_t failed = 0;
        for (const auto& [label, r] : *results)
            if (r.bootstrap) failed += r.bootstrap->failed;
        w.key("failed_resamples").value(failed);
    }
    if (m.limits == LimitsMethod::Bootstrap && combo)
        if (const int failed = ratio_failed_resamples(*combo); failed >= 0)
            w.key("ratio_failed_resamples").value(static_cast<std::int64_t>(failed));
    w.end_object();
}

// A time course's group: its treatment, its time or dose, its label in the tables.
struct GroupKey {
    std::string treatment;
    const char* key;
    double value;
};

// A treatment record's first keys: its label (a group's treatment, time or dose and label) and
// what was read of it.
void write_record_head(JsonWriter& w, const std::string& label, std::int64_t n_obs,
                       std::int64_t trials, const GroupKey* group) {
    if (group) {
        w.key("treatment").value(group->treatment);
        w.key(group->key).real(group->value);
        w.key("group").value(label);
    } else {
        w.key("treatment").value(label);
    }
    w.key("n_obs").value(n_obs);
    w.key("trials").value(trials);
}

void write_treatment(JsonWriter& w, const TreatmentResult& r, bool heterogeneity,
                     const AnalysisSession* run, const GroupKey* group = nullptr) {
    w.begin_object();
    write_record_head(w, r.treatment, r.n_obs, r.trials, group);
    w.key("distribution").value(r.distribution);
    w.key("loglik").real(r.loglik);
    w.key("pearson_chi2").real(r.pearson_chi2);
    w.key("gof_df").value(r.gof_df);
    w.key("gof_p_pearson").real(r.gof_p_pearson);
    w.key("lr_stat").real(r.lr_stat);
    w.key("gof_p_lr").real(r.gof_p_lr);
    w.key("fit_ok").value(r.fit_ok);
    w.key("g").real(r.g);
    if (heterogeneity) {
        w.key("heterogeneity");
        write_heterogeneity(w, r.heterogeneity);
    }
    w.key("b0").real(r.b0);
    w.key("b1").real(r.b1);
    w.key("fit");
    write_fit(w, r.fit);
    w.key("params_table").begin_array(false);
    for (const auto& p : r.params_table) {
        w.begin_object();
        w.key("Parameter").value(p.parameter);
        w.key("DF").value(p.df);
        w.key("Estimate").real(p.estimate);
        w.key("Std Error").real(p.std_error);
        w.key("95% Low").real(p.low);
        w.key("95% High").real(p.high);
        w.key("Chi-Square").real(p.chi_square);
        w.key("Pr>ChiSq").real(p.p);
        w.end_object();
    }
    w.end_array();
    const LcTables lc = lc_tables_of(r);
    w.key("lc_table_log");
    write_lc_table(w, lc.log, "log10_dose");
    w.key("lc_table_dose");
    write_lc_table(w, lc.dose, "dose");
    w.key("LC50");
    write_triple(w, r.LC50);
    w.key("LC90");
    write_triple(w, r.LC90);
    if (!r.limits_note.empty()) w.key("limits_note").value(r.limits_note);
    w.key("controls");
    if (r.controls) {
        w.begin_object();
        w.key("rows").value(static_cast<std::uint64_t>(r.controls->rows.size()));
        w.key("dead").real(r.controls->dead);
        w.key("n").real(r.controls->n);
        w.key("mortality").real(r.controls->mortality());
        w.end_object();
    } else {
        w.null();
    }
    if (!r.control_note.empty()) w.key("control_note").value(r.control_note);
    if (!r.method_reason.empty()) {
        w.key("method").value("ml");
        w.key("method_reason").value(r.method_reason.text());
    }
    if (r.natural_mortality) {
        w.key("natural_mortality").begin_object();
        w.key("estimate").real(r.natural_mortality->first);
        w.key("se").real(r.natural_mortality->second);
        w.end_object();
    }
    if (run) write_treatment_study(w, r, *run);
    w.end_object();
}

// A treatment that could not be fitted: what was read of it and why.
// A treatment estimated without a line has its method and why, the trim and its LC50 instead.
void write_failure(JsonWriter& w, const TreatmentFailure& f, const GroupKey* group = nullptr) {
    w.begin_object();
    write_record_head(w, f.treatment, f.n_obs, f.trials, group);
    if (const auto& e = f.estimate) {
        w.key("method").value(e->binomial ? "binomial" : "tsk");
        w.key("method_reason").value(f.method_reason);
        if (!e->binomial) {
            w.key("trim").real(e->trim);
            w.key("trim_automatic").value(e->trim_automatic);
            w.key("log10_LC50").real(e->log10_lc50);
            w.key("var_log10_LC50").real(e->var_log10);
        }
        w.key("LC50");
        write_triple(w, e->LC50);
        w.key("confidence").real(e->confidence);
        w.key("not_given")
            .value(e->binomial ? "not given by the binomial method"
                               : "not given by Spearman\u2013K\u00e4rber");
    } else {
        w.key("failure").value(f.reason);
    }
    w.end_object();
}

void write_treatments(JsonWriter& w, const std::map<std::string, TreatmentResult>& results,
                      const TreatmentFailures& failures, bool heterogeneity,
                      const AnalysisSession* run, const TimeStratum* stratum = nullptr,
                      const char* key = nullptr) {
    // a time course's group names its treatment and its time or dose
    auto group_of = [&](const std::string& label) -> std::optional<GroupKey> {
        if (!stratum) return std::nullopt;
        const auto it = stratum->treatment_of.find(label);
        return GroupKey{it == stratum->treatment_of.end() ? label : it->second, key,
                        stratum->value};
    };
    // in label order, a failure where its treatment's result would be
    auto f = failures.begin();
    auto put_failures_before = [&](const std::string* label) {
        for (; f != failures.end() && (!label || f->first < *label); ++f) {
            const auto g = group_of(f->first);
            write_failure(w, f->second, g ? &*g : nullptr);
        }
    };
    for (const auto& entry : results) {
        put_failures_before(&entry.first);
        const auto g = group_of(entry.first);
        write_treatment(w, entry.second, heterogeneity, run, g ? &*g : nullptr);
    }
    put_failures_before(nullptr);
}

void write_provenance(JsonWriter& w, const Provenance& p, const AnalysisSession& run) {
    w.begin_object();
    w.key("file").value(p.file);
    w.key("sha256").value(p.sha256);
    w.key("rows_read").value(static_cast<std::uint64_t>(p.rows.read));
    w.key("rows_dropped").begin_object();
    for (const auto& d : p.rows.dropped) w.key(d.reason).value(static_cast<std::uint64_t>(d.rows));
    w.end_object();
    w.key("version").value(p.version);
    w.key("run_time").value(p.run_time);
    w.key("choices").begin_object();
    bool named_natural = false;
    for (const MethodEntry& e : method_entries(run.method)) {
        w.key(e.key).value(e.value);
        named_natural = named_natural || e.key == "natural_mortality";
    }
    if (!named_natural)
        w.key("natural_mortality").value(natural_mortality_name(run.method.natural));
    w.key("adjust_by_g");
    if (run.adjust_by_g)
        w.value(*run.adjust_by_g);
    else
        w.null();
    if (run.ratios_df) {
        w.key("lcx").begin_array(true);
        for (double x : run.ratio_lcx) w.real(x);
        w.end_array();
        w.key("reference")
            .value(is_all_pairs(run.ratio_reference) ? std::string(ALL_PAIRS_WORD)
                                                     : run.ratio_reference);
    } else {
        w.key("lcx").null();
        w.key("reference").null();
    }
    w.end_object();
    w.end_object();
}

void write_comparison(JsonWriter& w, const CombinedFit& combo, bool heterogeneity,
                      const TreatmentFailures& failures) {
    w.begin_object();
    if (!failures.empty()) {
        // the treatments that could not be fitted are not among the levels
        w.key("left_out").begin_array(true);
        for (const auto& entry : failures) w.value(entry.first);
        w.end_array();
    }
    w.key("g").real(combo.g);
    if (heterogeneity) {
        w.key("heterogeneity");
        write_heterogeneity(w, combo.heterogeneity);
    }
    w.key("levels").strings(combo.levels);
    w.key("dummies_cols").strings(combo.dummies_cols);
    w.key("tests");
    if (combo.tests) {
        w.begin_object();
        w.key("parallelism");
        write_test(w, combo.tests->parallelism);
        w.key("equality");
        write_test(w, combo.tests->equality);
        w.end_object();
    } else {
        w.null();
    }
    w.key("models").begin_object();
    for (const char* name : {"full", "parallel", "common"}) {
        auto it = combo.models.find(name);
        if (it == combo.models.end()) continue;
        w.key(name);
        write_fit(w, it->second.fit, &combo.levels);
    }
    w.end_object();
    w.end_object();
}

void write_ratios(JsonWriter& w, const RatioTable& ratios) {
    w.begin_array(false);
    for (const auto& r : ratios) {
        w.begin_object();
        w.key("LCx").value(r.lcx);
        w.key("Reference").value(r.reference);
        w.key("Target").value(r.target);
        w.key("Ratio (target/ref)").real(r.ratio);
        w.key("95% CI").begin_array(true);
        w.real(r.ci_lo);
        w.real(r.ci_hi);
        w.end_array();
        w.key("Method").value(r.method);
        w.key("Note").value(r.note);
        if (!r.limits_note.empty()) w.key("limits_note").value(r.limits_note);
        if (!r.control_note.empty()) w.key("control_note").value(r.control_note);
        w.end_object();
    }
    w.end_array();
}

// Each model of each treatment and the overall sums, with every digit.
void write_models(JsonWriter& w, const ModelTable& models) {
    w.begin_array(false);
    for (const ModelRow& m : models.rows) {
        w.begin_object();
        w.key("treatment").value(m.treatment);
        w.key("link").value(m.link.name());
        w.key("natural_mortality").value(m.natural);
        if (!m.failure.empty()) {
            w.key("failure").value(m.failure);
            w.end_object();
            continue;
        }
        w.key("loglik").real(m.loglik);
        w.key("parameters").value(m.parameters);
        w.key("aic").real(m.aic);
        w.key("delta_aic").real(m.delta_aic);
        w.key("akaike_weight").real(m.weight);
        w.key("pearson_chi2").real(m.pearson_chi2);
        w.key("pearson_df").value(m.pearson_df);
        w.key("pearson_p").real(m.pearson_p);
        w.key("max_abs_residual").real(m.max_residual);
        if (m.LC50) {
            w.key("LC50").begin_array(true);
            for (double v : *m.LC50) w.real(v);
            w.end_array();
        }
        w.key("held").value(m.held);
        w.end_object();
    }
    w.end_array();
}

void write_summary(JsonWriter& w, const DoseTable& tox_df) {
    w.begin_object();
    w.key("columns").begin_array(true);
    for (const auto& c : tox_df.columns) w.value(cell_text(c.name));
    w.end_array();
    w.key("rows").begin_array(false);
    for (std::size_t i = 0; i < tox_df.rows(); ++i) {
        w.begin_array(true);
        for (const auto& c : tox_df.columns) write_cell(w, c.cell(i));
        w.end_array();
    }
    w.end_array();
    w.end_object();
}

// A document's opening, the same for an analysis and a time course: the program's version, the
// input, the method record when a choice differs from the default (`results` and `combo` as
// for write_method), the study's facts.
void begin_document(JsonWriter& w, const std::string& input, const MethodChoices& method,
                    const StudyFields& study,
                    const std::map<std::string, TreatmentResult>* results = nullptr,
                    const CombinedFit* combo = nullptr) {
    w.begin_object();
    w.key("tovarin_version").value(VERSION);
    w.key("input").value(input);
    if (!method.is_default()) {
        w.key("method");
        write_method(w, method, results, combo);
    }
    write_study(w, study);
}

void write_treatment_column(JsonWriter& w, const AnalysisSession& run) {
    w.key("treatment_column");
    if (run.tcol && run.tcol->has_value())
        w.value(**run.tcol);
    else
        w.null();
}

// The closing: the provenance, when given, with the choices of `run`.
void end_document(JsonWriter& w, const Provenance* provenance, const AnalysisSession& run) {
    if (provenance) {
        w.key("provenance");
        write_provenance(w, *provenance, run);
    }
    w.end_object();
    w.finish();
}

}  // namespace

void write_analysis_json(std::ostream& out, const std::string& input, const AnalysisSession& run,
                         const CombinedFit* combo, const RatioTable* ratios,
                         const Provenance* provenance) {
    JsonWriter w(out);
    begin_document(w, input, run.method, run.study, &run.results, ratios ? combo : nullptr);
    write_treatment_column(w, run);
    const bool fiducial = run.method.limits == LimitsMethod::Fiducial;
    w.key("treatments").begin_array(false);
    write_treatments(w, run.results, run.failures, fiducial, &run);
    w.end_array();

    w.key("summary");
    write_summary(w, run.tox_df);

    w.key("comparison");
    if (combo)
        write_comparison(w, *combo, fiducial, run.failures);
    else
        w.null();
    w.key("ratios");
    if (ratios)
        write_ratios(w, *ratios);
    else
        w.null();
    if (run.models) {
        w.key("models");
        write_models(w, *run.models);
    }
    end_document(w, provenance, run);
}

}  // namespace tovarin

namespace tovarin {

void write_time_course_json(std::ostream& out, const std::string& input, const TimeCourseRun& run,
                            bool with_comparisons, bool with_ratios, const Provenance* provenance) {
    JsonWriter w(out);
    // every group's results, so that the method record counts the failed resamples of all
    std::map<std::string, TreatmentResult> groups;
    if (run.method.limits == LimitsMethod::Bootstrap)
        for (const TimeStratum& s : run.strata)
            groups.insert(s.session.results.begin(), s.session.results.end());
    begin_document(w, input, run.method, run.study, &groups);
    w.key("analysis").value(time_analysis_name(run.analysis));
    w.key("time_column").value(run.column.name);
    w.key("time_unit").value(run.column.unit);
    const AnalysisSession& first = run.strata.front().session;
    write_treatment_column(w, first);
    if (run.analysis == TimeAnalysis::Lt) w.key("limits_note").value(LT_LIMITS_NOTE);
    const bool fiducial = run.method.limits == LimitsMethod::Fiducial;
    const char* key = run.stratum_key();
    w.key("treatments").begin_array(false);
    for (const TimeStratum& s : run.strata)
        write_treatments(w, s.session.results, s.session.failures, fiducial, &s.session, &s, key);
    w.end_array();
    w.key("summary");
    write_summary(w, run.tox_df);

    // the comparison of each time (dose), and the ratios between its treatments
    w.key("comparison");
    if (with_comparisons) {
        w.begin_array(false);
        for (const TimeStratum& s : run.strata) {
            if (!s.session.combo) continue;
            w.begin_object();
            w.key(key).real(s.value);
            w.key("test");
            write_comparison(w, *s.session.combo, fiducial, s.session.failures);
            w.end_object();
        }
        w.end_array();
    } else {
        w.null();
    }
    w.key("ratios");
    if (with_ratios) {
        w.begin_array(false);
        for (const TimeStratum& s : run.strata) {
            if (!s.session.ratios_df) continue;
            w.begin_object();
            w.key(key).real(s.value);
            w.key("rows");
            write_ratios(w, *s.session.ratios_df);
            w.end_object();
        }
        w.end_array();
    } else {
        w.null();
    }
    end_document(w, provenance, first);
}

}  // namespace tovarin
