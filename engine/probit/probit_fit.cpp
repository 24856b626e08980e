#include "engine/probit/probit_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/glm/alike_rows.h"
#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"
#include "engine/probit/bootstrap_limits.h"
#include "engine/probit/bootstrap_models.h"
#include "engine/probit/labels.h"
#include "engine/probit/limits_notes.h"
#include "engine/probit/profile_limits.h"
#include "engine/session/result_texts.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> gather(const Column& c, const std::vector<std::size_t>& rows) {
    std::vector<double> out(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) out[k] = c.reals[rows[k]];
    return out;
}

// Number of distinct values among the given rows, without sorting them: an open-addressing set
// of the values' bit patterns (a cleaned dose is never NaN; -0 counts as 0, as == has it).
std::size_t count_distinct(const std::vector<double>& values,
                           const std::vector<std::size_t>& rows) {
    int bits_of_size = 4;
    std::vector<std::uint64_t> slots(std::size_t{1} << bits_of_size);
    std::vector<bool> used(slots.size());
    // the top bits of a multiplicative hash pick the slot
    auto slot_of = [&](std::uint64_t b) {
        return static_cast<std::size_t>((b * 0x9E3779B97F4A7C15ull) >> (64 - bits_of_size));
    };
    std::size_t count = 0;
    for (std::size_t r : rows) {
        const double v = values[r] == 0.0 ? 0.0 : values[r];
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        const std::size_t mask = slots.size() - 1;
        std::size_t i = slot_of(b);
        while (used[i] && slots[i] != b) i = (i + 1) & mask;
        if (used[i]) continue;
        used[i] = true;
        slots[i] = b;
        if (++count * 2 <= slots.size()) continue;
        // more than half full: twice the slots, every value placed again
        std::vector<std::uint64_t> held;
        for (std::size_t j = 0; j < slots.size(); ++j)
            if (used[j]) held.push_back(slots[j]);
        ++bits_of_size;
        slots.assign(std::size_t{1} << bits_of_size, 0);
        used.assign(slots.size(), false);
        for (std::uint64_t h : held) {
            std::size_t j = slot_of(h);
            while (used[j]) j = (j + 1) & (slots.size() - 1);
            used[j] = true;
            slots[j] = h;
        }
    }
    return count;
}

// The design held as row lists, as a matrix (the fit with natural mortality takes one).
Eigen::MatrixXd dense(const glm::SparseRows& rows) {
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(rows.rows(), rows.cols);
    for (Eigen::Index i = 0; i < rows.rows(); ++i)
        for (std::size_t k = rows.start[i]; k < rows.start[i + 1]; ++k)
            X(i, rows.col[k]) = rows.val[k];
    return X;
}

ParamRow param_row(const char* name, double est, double se, double var, double crit) {
    ParamRow row;
    row.parameter = name;
    row.df = 1;
    row.estimate = est;
    row.std_error = se;
    row.low = est - crit * se;
    row.high = est + crit * se;
    std::tie(row.chi_square, row.p) = wald_chi2_and_p(est, var);
    return row;
}

std::int64_t whole_trials(double sum_n) {
    constexpr double kMax = 9.2e18;  // below the largest int64
    if (!(sum_n < kMax)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(sum_n));
}

// Each row's replicate label as a code into the distinct labels (few); missing gives "nan".
struct ReplicateCodes {
    std::vector<std::string> distinct;
    std::size_t present = 0;  // distinct labels of values that are not missing, up to 2
    std::vector<int> code;
};

ReplicateCodes integer_replicate_codes(const Column& rep, const std::vector<std::size_t>& rows) {
    ReplicateCodes r;
    std::vector<std::string>& distinct = r.distinct;
    std::vector<int>& code = r.code;
    code.resize(rows.size());
    // whole numbers are never missing and differ exactly when their digits do
    // a few values are looked up in a list, many in a hash map
    constexpr std::size_t kListed = 16;
    std::vector<std::int64_t> listed;
    std::unordered_map<std::int64_t, int> code_of;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::int64_t v = rep.ints[rows[k]];
        if (code_of.empty()) {
            const auto at = std::find(listed.begin(), listed.end(), v);
            if (at != listed.end()) {
                code[k] = static_cast<int>(at - listed.begin());
                continue;
            }
            if (listed.size() < kListed) {
                code[k] = static_cast<int>(listed.size());
                listed.push_back(v);
                distinct.push_back(std::to_string(v));
                continue;
            }
            for (std::size_t i = 0; i < listed.size(); ++i)
                code_of.emplace(listed[i], static_cast<int>(i));
        }
        const auto [it, fresh] = code_of.try_emplace(v, static_cast<int>(distinct.size()));
        if (fresh) distinct.push_back(std::to_string(v));
        code[k] = it->second;
    }
    r.present = std::min<std::size_t>(distinct.size(), 2);
    return r;
}

ReplicateCodes text_replicate_codes(const Column& rep, const std::vector<std::size_t>& rows) {
    ReplicateCodes r;
    std::vector<std::string>& distinct = r.distinct;
    std::vector<int>& code = r.code;
    code.resize(rows.size());
    std::unordered_map<std::string, int> code_of;
    std::set<std::string> seen;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        auto label = label_of(rep, rows[k]);
        if (label && seen.size() < 2) seen.insert(*label);
        std::string key = label ? std::move(*label) : "nan";
        const auto [it, fresh] = code_of.try_emplace(key, static_cast<int>(distinct.size()));
        if (fresh) distinct.push_back(std::move(key));
        code[k] = it->second;
    }
    r.present = seen.size();
    return r;
}

// The design with a column per replicate level after the first: row lists when wide and
// mostly zeros, else a matrix.
TreatmentDesign replicate_design(const std::vector<double>& x, const ReplicateCodes& codes) {
    const std::vector<std::string>& distinct = codes.distinct;
    const std::vector<int>& code = codes.code;
    const Eigen::Index n = static_cast<Eigen::Index>(x.size());
    TreatmentDesign d;
    // sorted labels; the first is the reference level and gets no column
    std::vector<std::string> sorted = distinct;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Eigen::Index> column_of(distinct.size());
    for (std::size_t c = 0; c < distinct.size(); ++c) {
        const auto pos = std::lower_bound(sorted.begin(), sorted.end(), distinct[c]);
        column_of[c] = 1 + (pos - sorted.begin());  // 1 = reference, no column
    }
    d.columns = {"const", "log10dose"};
    for (std::size_t l = 1; l < sorted.size(); ++l) d.columns.push_back("rep_" + sorted[l]);
    const auto p = static_cast<Eigen::Index>(d.columns.size());
    std::size_t nonzeros = 0;
    for (Eigen::Index i = 0; i < n; ++i) nonzeros += 1 + (x[i] != 0.0) + (column_of[code[i]] > 1);
    if (glm::row_lists_pay(n, p, nonzeros)) {
        // wide and mostly zeros: the rows' non-zero entries only, never a dense matrix
        glm::SparseRows& rows_of_design = d.rows.emplace();
        rows_of_design.cols = p;
        rows_of_design.start.reserve(static_cast<std::size_t>(n) + 1);
        rows_of_design.col.reserve(nonzeros);
        rows_of_design.val.reserve(nonzeros);
        rows_of_design.start.push_back(0);
        for (Eigen::Index i = 0; i < n; ++i) {
            rows_of_design.col.push_back(0);
            rows_of_design.val.push_back(1.0);
            if (x[i] != 0.0) {
                rows_of_design.col.push_back(1);
                rows_of_design.val.push_back(x[i]);
            }
            if (const Eigen::Index col = column_of[code[i]]; col > 1) {
                rows_of_design.col.push_back(static_cast<int>(col));
                rows_of_design.val.push_back(1.0);
            }
            rows_of_design.start.push_back(rows_of_design.col.size());
        }
        return d;
    }
    d.X = Eigen::MatrixXd::Zero(n, p);
    for (Eigen::Index i = 0; i < n; ++i) {
        d.X(i, 0) = 1.0;
        d.X(i, 1) = x[i];
        const Eigen::Index col = column_of[code[i]];
        if (col > 1) d.X(i, col) = 1.0;
    }
    return d;
}

}  // namespace

std::pair<double, double> wald_chi2_and_p(double est, double var) {
    if (std::isnan(var) || var <= 0) return {kNaN, kNaN};
    const double chi = est * est / var;
    return {chi, chi2_sf(chi, 1)};
}

namespace {

// The rows' replicate codes when they hold two replicate values or more.
std::optional<ReplicateCodes> replicate_codes(const DoseTable& cleaned,
                                              const std::vector<std::size_t>& rows) {
    // a column of one value never holds two replicates
    const Column* rep = cleaned.column("replicate");
    if (!rep || rep->kind == ColumnKind::Constant) return std::nullopt;
    ReplicateCodes codes = rep->kind == ColumnKind::Integer ? integer_replicate_codes(*rep, rows)
                                                            : text_replicate_codes(*rep, rows);
    if (codes.present > 1) return codes;
    return std::nullopt;
}

// The design of rows without replicates: const and log10dose, or log10dose alone at one dose.
TreatmentDesign dose_design(const std::vector<double>& x) {
    const Eigen::Index n = static_cast<Eigen::Index>(x.size());
    TreatmentDesign d;
    const bool one_dose =
        n > 0 && std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; });
    if (one_dose && x[0] != 0.0) {
        d.columns = {"log10dose"};
        d.X = Eigen::Map<const Eigen::VectorXd>(x.data(), n);
        return d;
    }
    d.columns = {"const", "log10dose"};
    d.X.resize(n, 2);
    d.X.col(0).setOnes();
    d.X.col(1) = Eigen::Map<const Eigen::VectorXd>(x.data(), n);
    return d;
}

// Rows without replicates kept once per kind of (log10 dose, proportion, subjects), read
// from the cleaned table without forming a column of the rows.
glm::AlikeRows dose_kinds(const DoseTable& cleaned, const std::vector<std::size_t>& rows) {
    const Column& x = *cleaned.column("log10dose");
    const Column& n = *cleaned.column("n");
    const Column& dead = *cleaned.column("dead");
    glm::AlikeRowsBuilder kinds(2);
    double design[2] = {1.0, 0.0};
    for (const std::size_t r : rows) {
        design[1] = x.reals[r];
        const double w = n.reals[r];
        kinds.add(design, dead.reals[r] / w, w);
    }
    return kinds.take();
}

const char* const kEqualDoses =
    "all its doses are equal, so no slope can be estimated; each treatment needs at least two "
    "distinct doses";

}  // namespace

TreatmentDesign treatment_design(const DoseTable& cleaned, const std::vector<std::size_t>& rows) {
    const std::vector<double> x = gather(*cleaned.column("log10dose"), rows);
    if (const auto codes = replicate_codes(cleaned, rows)) return replicate_design(x, *codes);
    return dose_design(x);
}

double heterogeneity_factor(const GlmFit& fit) {
    if (!(fit.df_resid > 0)) return 1.0;
    return fit.pearson_chi2 / fit.df_resid;
}

namespace {

// Fiducial limits exist only while g < 1; Wald limits always do, but say little when the slope
// is not significant.
void set_limits_note(TreatmentResult& r, bool fiducial, double var_b1, double crit) {
    std::string note;
    if (fiducial) {
        const double g = fieller_g(r.b1, var_b1, crit);
        r.limits_absent = fieller_unbounded(g);
        if (r.limits_absent) note = no_fiducial_limits_note(g, r.heterogeneity.confidence);
    } else if (const double p = r.params_table[1].p; test_accepted(p)) {
        note = slope_not_significant_note(p);
    }
    // goes before what the limits' own method said (the bootstrap's failed resamples), never
    // in its place
    if (!note.empty()) r.limits_note = note + (r.limits_note.empty() ? "" : "; " + r.limits_note);
}

}  // namespace

namespace {

// The line of one treatment, its trials and (when estimated) its natural mortality set in
// `r`. Without replicates or controls in the fit, the rows are fitted once per kind; else
// through the rows' design, which lives only as long as the fit needs it.
GlmFit fit_line(const DoseTable& cleaned, const std::vector<std::size_t>& rows,
                const MethodChoices& method, const NaturalControls* natural, TreatmentResult& r) {
    const Column& n = *cleaned.column("n");
    const Column& dead = *cleaned.column("dead");
    std::optional<ReplicateCodes> codes = replicate_codes(cleaned, rows);
    if (!natural && !codes) {
        double trials = 0;
        for (const std::size_t k : rows) trials += n.reals[k];
        r.trials = whole_trials(trials);
        const glm::AlikeRows kinds = dose_kinds(cleaned, rows);
        const auto x = kinds.X.col(1).array();
        if (kinds.X.rows() == 0 || (x == x[0]).all()) throw EngineError(kEqualDoses);
        return fit_binomial_glm(kinds, {"const", "log10dose"}, method.link);
    }
    const std::vector<double> x = gather(*cleaned.column("log10dose"), rows);
    const TreatmentDesign design = codes ? replicate_design(x, *codes) : dose_design(x);
    codes.reset();
    // one dose without replicates: no slope column, or at dose 1 (log10 0) a slope column of
    // zeros beside the intercept, which gives no slope either
    const bool zero_slope_column = design.columns.size() == 2 && !design.rows &&
                                   (design.X.col(1).array() == design.X(0, 1)).all();
    if (design.columns.size() < 2 || zero_slope_column) throw EngineError(kEqualDoses);
    const auto m = static_cast<Eigen::Index>(rows.size());
    Eigen::VectorXd y(m), w(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        w[i] = n.reals[rows[i]];
        y[i] = dead.reals[rows[i]] / w[i];
    }
    r.trials = whole_trials(w.sum());
    if (natural) {
        NaturalMortalityFit nf =
            fit_natural_mortality(y, design.rows ? dense(*design.rows) : design.X, design.columns,
                                  w, *natural, method.link);
        if (!natural->fixed) r.natural_mortality = std::pair{nf.C, nf.se_C};
        return std::move(nf.fit);
    }
    return design.rows ? fit_binomial_glm(y, *design.rows, design.columns, w, method.link)
                       : fit_binomial_glm(y, design.X, design.columns, w, method.link);
}

// The rows, natural mortality and replicate intercepts of a fitted line as its profile
// likelihood reads them: theta is the LCp of the reference replicate's line, as the tables have it.
ProfileData profile_data(const DoseTable& cleaned, const std::vector<std::size_t>& rows, Link link,
                         const NaturalControls* natural, const TreatmentResult& r) {
    ProfileData d = profile_rows(cleaned, rows, link);
    if (natural) {
        double dead = 0, n = 0;
        for (std::size_t k = 0; k < natural->n.size(); ++k) {
            dead += natural->dead[k];
            n += natural->n[k];
        }
        d.natural = natural->fixed ? ProfileData::Natural::Fixed : ProfileData::Natural::Estimated;
        d.C = natural->fixed ? dead / n : r.natural_mortality->first;
        d.control_dead = dead;
        d.control_n = n;
    }
    const Eigen::Index reps = r.fit.coefficients.size() - 2;
    if (reps <= 0) return d;
    // each row's replicate column (2 onwards) as its level, 0 for the reference
    const TreatmentDesign design = treatment_design(cleaned, rows);
    d.rep.assign(rows.size(), 0);
    if (design.rows) {
        const glm::SparseRows& sr = *design.rows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t k = sr.start[i]; k < sr.start[i + 1]; ++k)
                if (sr.col[k] >= 2) d.rep[i] = sr.col[k] - 1;
    } else {
        for (Eigen::Index i = 0; i < design.X.rows(); ++i)
            for (Eigen::Index c = 2; c < design.X.cols(); ++c)
                if (design.X(i, c) != 0.0) d.rep[i] = static_cast<int>(c - 1);
    }
    for (Eigen::Index j = 0; j < reps; ++j) d.rep_start.push_back(r.fit.coefficients[2 + j]);
    return d;
}

}  // namespace

namespace {

// The treatment's model as its bootstrap refits it.
BootstrapModel bootstrap_model(const DoseTable& cleaned, const std::vector<std::size_t>& rows,
                               const MethodChoices& method, const NaturalControls* natural,
                               const TreatmentResult& r) {
    BootstrapModel m;
    m.link = method.link;
    m.x = gather(*cleaned.column("log10dose"), rows);
    m.n = gather(*cleaned.column("n"), rows);
    m.dead = gather(*cleaned.column("dead"), rows);
    m.beta = r.fit.coefficients;
    if (r.fit.coefficients.size() > 2 || natural) {
        TreatmentDesign design = treatment_design(cleaned, rows);
        m.X = design.rows ? dense(*design.rows) : std::move(design.X);
        m.columns = std::move(design.columns);
    }
    if (natural) {
        m.natural = true;
        m.fixed = natural->fixed;
        m.control_n = natural->n;
        m.control_dead = natural->dead;
        double dead = 0, n = 0;
        for (std::size_t k = 0; k < natural->n.size(); ++k) {
            dead += natural->dead[k];
            n += natural->n[k];
        }
        m.C = natural->fixed ? dead / n : r.natural_mortality->first;
    }
    return m;
}

}  // namespace

TreatmentResult fit_treatment(const std::string& label, const DoseTable& cleaned,
                              const std::vector<std::size_t>& rows, const MethodChoices& method,
                              const NaturalControls* natural) {
    try {
        const Eigen::Index m = static_cast<Eigen::Index>(rows.size());
        TreatmentResult r;
        r.treatment = label;
        r.n_obs = m;
        r.fit = fit_line(cleaned, rows, method, natural, r);
        r.link = method.link;
        r.limits = method.limits;
        r.distribution = method.link.distribution();
        const bool fiducial = method.limits == LimitsMethod::Fiducial;
        // the control rows are observations of a fit that estimates natural mortality
        const std::size_t observations = m + (natural && !natural->fixed ? natural->n.size() : 0);
        // profile limits take the fiducial choice's heterogeneity rule
        MethodChoices rule = method;
        if (rule.limits == LimitsMethod::Profile) rule.limits = LimitsMethod::Fiducial;
        r.heterogeneity = heterogeneity_for(rule, r.fit, static_cast<double>(observations));

        // Wald limits: inflate by the heterogeneity factor only when it exceeds 1; fiducial
        // limits: scale by h when Finney's rule applies it
        r.g = heterogeneity_factor(r.fit);
        const double scale = limits_scale(r);
        // the tables read only the intercept and slope block of the covariance
        Eigen::MatrixXd V = r.fit.covariance_block({0, 1});
        Eigen::VectorXd se = r.fit.std_errors;
        if (scale != 1.0) {
            V *= scale;
            se *= std::sqrt(scale);
        }
        const double crit = r.heterogeneity.critical;
        r.b0 = r.fit.coefficients[0];
        r.b1 = r.fit.coefficients[1];
        r.params_table[0] = param_row("Intercept", r.b0, se[0], V(0, 0), crit);
        r.params_table[1] = param_row("Log10(dose)", r.b1, se[1], V(1, 1), crit);

        if (effective_gof_df(method) == GofDf::Rows) {
            // rows minus rank, the controls' rows counted when they are in the fit
            r.gof_df = static_cast<int>(observations) - r.fit.rank;
        } else {
            const auto k =
                static_cast<std::ptrdiff_t>(count_distinct(cleaned.column("dose")->reals, rows));
            r.gof_df = static_cast<int>(std::max<std::ptrdiff_t>(k - 2, 1));
        }
        r.loglik = r.fit.loglik;
        // an exact fit's statistics can come out a rounding error below 0
        r.pearson_chi2 = std::max(r.fit.pearson_chi2, 0.0);
        r.gof_p_pearson = chi2_sf(r.pearson_chi2, r.gof_df);
        r.lr_stat = std::max(r.fit.deviance, 0.0);
        r.gof_p_lr = chi2_sf(r.lr_stat, r.gof_df);
        r.fit_ok = fit_adequate(r.gof_p_pearson);

        // the tables are formed here for LC50 and LC90 (and the failure of a slope of 0), then
        // again from the record whenever they are read; the extra levels are among them, so
        // that the limits held with the fit cover them (the run shares one list afterwards)
        if (!method.lc_levels.empty()) {
            std::vector<double> fractions;
            for (double level : method.lc_levels) fractions.push_back(level / 100.0);
            r.extra_levels = std::make_shared<const std::vector<double>>(std::move(fractions));
        }
        LcTables lc = lc_tables_of(r);
        if (method.limits == LimitsMethod::Profile && r.fit.coefficients.size() >= 2) {
            // every level's profile, formed once and held with the record
            const ProfileData d = profile_data(cleaned, rows, method.link, natural, r);
            // the profile deviance is divided by h when Finney's rule applies it
            const double scale = r.heterogeneity.applied ? r.heterogeneity.h : 1.0;
            auto held = std::make_shared<ProfileLimits>();
            for (const LcRow& row : lc.log) {
                const auto [lo, hi] =
                    profile_limits(d, row.p, row.value, r.b1, r.heterogeneity.critical, scale);
                held->lo.push_back(lo);
                held->hi.push_back(hi);
            }
            r.profile = std::move(held);
            set_profile_limits(r.profile.get(), lc);
        }
        if (method.limits == LimitsMethod::Bootstrap) {
            // resamples of the whole model: natural mortality and replicate intercepts too
            std::vector<double> levels, estimate;
            for (const LcRow& row : lc.log) {
                levels.push_back(row.p);
                estimate.push_back((method.link.quantile(row.p) - r.b0) / r.b1);
            }
            // each resample refits every replicate's intercept on a dense design: many of
            // them would take hours and gigabytes, so they get no limits
            const auto replicates = static_cast<int>(r.fit.coefficients.size()) - 1;
            auto boot = std::make_shared<BootstrapLimits>();
            if (replicates > MAX_BOOT_REPLICATES) {
                boot->resamples = method.boot_resamples;
                boot->note = "bootstrap limits are given for a line of at most " +
                             std::to_string(MAX_BOOT_REPLICATES) +
                             " replicate intercepts; this one has " + std::to_string(replicates);
            } else {
                *boot = bootstrap_model_limits(bootstrap_model(cleaned, rows, method, natural, r),
                                               method, levels, estimate, label);
            }
            boot->by = method.boot_by;
            boot->interval = method.boot_interval;
            auto add_note = [&](const std::string& note) {
                r.limits_note += (r.limits_note.empty() ? "" : "; ") + note;
            };
            if (boot->failed > 0)
                add_note(std::to_string(boot->failed) + " of " + std::to_string(boot->resamples) +
                         " bootstrap resamples could not be fitted" +
                         (boot->rank_deficient > 0 ? " (" + std::to_string(boot->rank_deficient) +
                                                         " of them lost every row of a replicate)"
                                                   : std::string()));
            if (!boot->note.empty()) add_note(boot->note);
            r.bootstrap = std::move(boot);
            set_bootstrap_limits(r.bootstrap.get(), lc);
        }
        set_limits_note(r, fiducial, V(1, 1), crit);
        r.LC50 = pick(0.5, lc.dose);
        r.LC90 = pick(0.9, lc.dose);
        if (method.limits == LimitsMethod::Profile &&
            (std::isinf(r.LC50[2]) || r.LC50[1] == 0 || std::isinf(r.LC90[2]) || r.LC90[1] == 0))
            r.limits_note += std::string(r.limits_note.empty() ? "" : "; ") +
                             "the profile likelihood leaves a side of the limits unbounded "
                             "(0 or inf)";
        return r;
    } catch (const EngineError& e) {
        throw EngineError("Treatment '" + label + "': " + e.what());
    }
}

TreatmentFailure failed_treatment(const std::string& label, const DoseTable& cleaned,
                                  const std::vector<std::size_t>& rows, std::string reason) {
    TreatmentFailure f;
    f.treatment = label;
    f.n_obs = static_cast<std::int64_t>(rows.size());
    const Column& n = *cleaned.column("n");
    double sum_n = 0;
    for (std::size_t i : rows) sum_n += n.reals[i];
    f.trials = whole_trials(sum_n);
    f.reason = std::move(reason);
    f.data = rows_of(cleaned, rows);
    return f;
}

}  // namespace tovarin
