#pragma once
// Per-treatment dose-mortality analysis (probit unless another link is chosen): cleaning, one fit
// per treatment, parameter and lethal-concentration tables, and the toxicity summary table.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/probit/controls.h"
#include "engine/probit/dose_table.h"
#include "engine/probit/heterogeneity.h"
#include "engine/session/method_choices.h"
#include "engine/session/provenance.h"
#include "platform/progress.h"

namespace tovarin {

inline constexpr const char* REQUIRED_COLUMNS_MESSAGE =
    "Required columns: dose, n, dead. Optional: treatment, replicate.";

struct ParamRow {
    std::string_view parameter;  // "Intercept" / "Log10(dose)": the program's constant texts
    int df = 1;
    double estimate = 0, std_error = 0, low = 0, high = 0, chi_square = 0, p = 0;
};

// One row of a lethal-concentration table; `value` is log10_dose or dose.
struct LcRow {
    double p = 0, value = 0, ci_lo = 0, ci_hi = 0;
};
using LcTable = std::vector<LcRow>;

// How the lethal concentrations are formed: the link inverted, and delta-method limits with
// the critical value, or Fieller limits (fiducial) with it.
struct LcMethod {
    Link link;
    bool fieller = false;
    double critical = WALD_Z;
    // mortality levels (fractions) after the 35, in the order given; none when null
    const std::vector<double>* extra_levels = nullptr;
};

struct LcTables {
    LcTable log, dose;
};

// A text that most records leave empty, held behind one pointer so that it costs each of
// them 8 bytes (a run of a million treatments holds a million records).
class RareText {
  public:
    RareText() = default;
    RareText(const RareText& o) : p_(o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr) {}
    RareText(RareText&&) noexcept = default;
    RareText& operator=(const RareText& o) {
        p_ = o.p_ ? std::make_unique<std::string>(*o.p_) : nullptr;
        return *this;
    }
    RareText& operator=(RareText&&) noexcept = default;
    RareText& operator=(std::string s) {
        p_ = s.empty() ? nullptr : std::make_unique<std::string>(std::move(s));
        return *this;
    }
    bool empty() const { return !p_; }
    const std::string& text() const {
        static const std::string none;
        return p_ ? *p_ : none;
    }

  private:
    std::unique_ptr<std::string> p_;
};

struct BootstrapLimits;
struct ProfileLimits;

struct TreatmentResult {
    std::string treatment;
    std::int64_t n_obs = 0;
    std::int64_t trials = 0;
    std::string_view distribution = "Normal";  // the link's, a constant text (Link::distribution)
    double loglik = 0;
    double pearson_chi2 = 0;
    double gof_p_pearson = 0;
    double lr_stat = 0;
    double gof_p_lr = 0;
    int gof_df = 1;
    bool fit_ok = false;
    std::array<ParamRow, 2> params_table;
    // The lethal-concentration tables, 35 rows each and then the extra levels. A fitted record
    // leaves both empty, and lc_tables_of forms them from its line whenever they are read: held for
    // every treatment they would be most of the memory of a run of many treatments. A record filled
    // by hand holds its rows here.
    LcTable lc_table_dose;
    LcTable lc_table_log;
    std::array<double, 3> LC50{};
    std::array<double, 3> LC90{};
    GlmFit fit;  // covariance as fitted, not multiplied by g
    // The treatment's rows of the cleaned table, shared with the run instead of copied;
    // treatment_data forms their own copy when one is needed.
    std::shared_ptr<const DoseTable> cleaned;
    std::vector<std::size_t> rows;
    double b0 = 0, b1 = 0;
    double g = 1.0;                            // heterogeneity factor used for the inflation
    Link link;                                 // the link of the fit
    LimitsMethod limits = LimitsMethod::Wald;  // how the limits of its tables are formed
    // Finney's rule under fiducial limits; under Wald limits h = 1 and z = 1.96
    Heterogeneity heterogeneity;
    // the run's extra lethal-concentration levels as fractions, shared by its treatments; null
    // when there are none
    std::shared_ptr<const std::vector<double>> extra_levels;
    // its control rows, when it has any (held apart: most treatments have none)
    std::shared_ptr<const ControlGroup> controls;
    // Left uncorrected while other treatments are corrected (control_notes); empty otherwise.
    std::string control_note;
    // With natural mortality estimated: C and its standard error (NaN at the bound 0).
    std::optional<std::pair<double, double>> natural_mortality;
    // treatment_data corrects the dead by the controls' C (the rows of the cleaned table keep
    // the original counts)
    bool data_corrected = false;
    // Under a guideline, a corrected treatment's LC50 (estimate, lower, upper) fitted without
    // the correction, for the outputs that give both; nothing otherwise.
    std::optional<std::array<double, 3>> uncorrected_LC50;
    // The fiducial limits do not exist (g >= 1): shown "NA", not "nan".
    bool limits_absent = false;
    // Why the lethal concentrations have no limits, or limits that mean little; empty when
    // nothing needs saying.
    std::string limits_note;
    // Under bootstrap limits: the percentile limits of every level, formed once with the fit.
    std::shared_ptr<const BootstrapLimits> bootstrap;
    // Under profile-likelihood limits: the profile limits of every level, formed once with the
    // fit (null for a record without them: its limits read NaN).
    std::shared_ptr<const ProfileLimits> profile;
    // Under "Automatic": why maximum likelihood was kept ("ML: 3 partial mortalities, ...");
    // empty under the other methods.
    RareText method_reason;
};

// An LC50 estimated without a fitted line: by trimmed Spearman–Kärber, or the binomial interval
// of a treatment without partial kill.
struct LineFreeEstimate {
    bool binomial = false;
    double trim = 0;  // TSK: the fraction trimmed from each tail
    bool trim_automatic = false;
    // TSK: log10 LC50 and its variance (the delta method on the smoothed proportions);
    // binomial: log10 of the estimate and NaN
    double log10_lc50 = 0, var_log10 = 0;
    std::array<double, 3> LC50{};  // estimate and limits on the dose scale
    double confidence = 0.95;      // binomial: the interval's own confidence
};

// A treatment not fitted by maximum likelihood: one whose fit failed, kept under "Report it
// and go on", or one whose LC50 the chosen method estimated without a line (`estimate`).
struct TreatmentFailure {
    std::string treatment;
    std::int64_t n_obs = 0;
    std::int64_t trials = 0;
    // the engine's sentence, without the treatment's name; with an estimate, empty
    std::string reason;
    DoseTable data;  // own copy of its cleaned rows, for the plot's points
    std::optional<LineFreeEstimate> estimate;
    std::string method_reason;  // with an estimate: the method and why ("TSK: only one ...")
};

// Whether the record holds a line-free estimate rather than a failure.
inline bool estimated(const TreatmentFailure& f) { return f.estimate.has_value(); }
// How many of the records are failures (no estimate).
std::size_t failure_count(const std::map<std::string, TreatmentFailure>& failures);
using TreatmentFailures = std::map<std::string, TreatmentFailure>;

struct ProbitRun {
    std::map<std::string, TreatmentResult> results;  // std::string order = character codes
    TreatmentFailures failures;  // the treatments that could not be fitted (never under "stop")
    DoseTable tox_df;            // twelve columns (none when there is no result)
    // cleaned rows with normalised names and log10dose, shared with the results
    std::shared_ptr<const DoseTable> df_parsed;
    std::optional<std::string> tcol;
    MethodChoices method;                  // the choices the run was made with
    std::vector<ControlRow> control_rows;  // every control row of the table, in table order
    RowCounts row_counts;                  // rows read and dropped by the cleaning
};

// The 35 mortality levels.
const std::vector<double>& p_levels();

// The thirteenth column of the summary under "tsk" and "auto": the method of each treatment
// and why it was chosen.
inline constexpr const char* METHOD_COLUMN = "Method";

// Twelve headers of the toxicity summary table.
const std::vector<std::string>& tox_columns();
// The same with the limits' level in the two LC headers ("LC50 (99% CI)").
std::vector<std::string> tox_columns(double confidence);

std::vector<double> log10_safe(const std::vector<double>& values);
std::pair<double, double> wald_chi2_and_p(double est, double var);

// Lethal-concentration tables from the intercept, slope and their covariance block.
// Throws EngineError when b1 is exactly 0.
void lc_tables(double b0, double b1, double var_b0, double cov_b0b1, double var_b1,
               LcTable& log_table, LcTable& dose_table, const LcMethod& method = {});
std::array<double, 3> pick(double pl, const LcTable& table);
// What a fitted record's covariance is multiplied by for its limits: g under Wald limits when
// it exceeds 1, Finney's h under fiducial limits when his rule applies it, else 1.
double limits_scale(const TreatmentResult& r);
// A record's two tables: the rows it holds, else formed from its line, the intercept-slope
// block of its covariance times limits_scale and its limits method (none without a fit).
LcTables lc_tables_of(const TreatmentResult& r);
// Under profile-likelihood limits: the tables' limits replaced by the profile's held with the
// fit (log10 -inf and inf, dose 0 and inf, on an unbounded side; NaN without them).
void set_profile_limits(const ProfileLimits* held, LcTables& t);
// Under bootstrap limits: the tables' limits from the resamples' percentiles (NaN without them).
void set_bootstrap_limits(const BootstrapLimits* b, LcTables& t);
// Own copy of a record's rows of the cleaned table, every column in its kind (a column of one
// value in those rows held once), its dead corrected when `data_corrected` says so: what the
// plot and the report show. Empty for a record without rows.
DoseTable treatment_data(const TreatmentResult& r);

// A limit of a lethal concentration in %.<significant>g; one that does not exist (`absent`, the
// treatment's limits_absent) reads "NA" in place of "nan".
std::string lc_limit_text(double v, bool absent, int significant = 4);

// Builds the toxicity summary table from results and failures, in label order; a failed
// treatment's row has its label, observations and trials and "NA" in the other cells.
// `confidence` heads the LC columns.
DoseTable build_tox_table(const std::map<std::string, TreatmentResult>& results,
                          const TreatmentFailures& failures = {},
                          double confidence = DEFAULT_CONFIDENCE);

// "⚠️ 1 of 3 treatments could not be fitted"; empty when every treatment was fitted.
std::string failures_status_line(std::size_t fitted, std::size_t failed);

// The whole per-treatment analysis. Throws EngineError with the user's message. `progress`
// counts the treatments fitted.
ProbitRun compute_probit_glm(const DoseTable& df, const MethodChoices& method = {},
                             const Progress& progress = {});
// Same, taking the table over (std::move it in): the cleaned rows are made in place, so a
// large table is not held twice. Use it when the caller no longer needs the table.
ProbitRun compute_probit_glm(DoseTable&& df, const MethodChoices& method = {},
                             const Progress& progress = {});

}  // namespace tovarin
