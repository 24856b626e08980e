#pragma once
// Per-treatment dose-mortality analysis (probit unless another link is chosen): cleaning, one fit
// per treatment, parameter and lethal-concentration tables, and the toxicity summary table.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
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
    std::string parameter;  // "Intercept" / "Log10(dose)"
    int df = 1;
    double estimate = 0, std_error = 0, low = 0, high = 0, chi_square = 0, p = 0;
};

// One row of a lethal-concentration table; `value` is log10_dose or dose.
struct LcRow {
    double p = 0, value = 0, ci_lo = 0, ci_hi = 0;
};
using LcTable = std::vector<LcRow>;

struct TreatmentResult {
    std::string treatment;
    std::int64_t n_obs = 0;
    std::int64_t trials = 0;
    std::string distribution = "Normal";
    double loglik = 0;
    double pearson_chi2 = 0;
    int gof_df = 1;
    double gof_p_pearson = 0;
    double lr_stat = 0;
    double gof_p_lr = 0;
    bool fit_ok = false;
    std::array<ParamRow, 2> params_table;
    LcTable lc_table_dose;  // 35 rows
    LcTable lc_table_log;   // 35 rows
    std::array<double, 3> LC50{};
    std::array<double, 3> LC90{};
    GlmFit fit;      // covariance as fitted, not multiplied by g
    DoseTable data;  // own copy of the treatment's cleaned rows
    double b0 = 0, b1 = 0;
    double g = 1.0;  // heterogeneity factor used for the inflation
    Link link;       // the link of the fit
    // Finney's rule under fiducial limits; under Wald limits h = 1 and z = 1.96
    Heterogeneity heterogeneity;
    std::optional<ControlGroup> controls;  // its control rows, when it has any
    bool data_corrected = false;           // `data` holds dead corrected by the controls' C
    // Left uncorrected while other treatments are corrected (control_notes); empty otherwise.
    std::string control_note;
    // With natural mortality estimated: C and its standard error (NaN at the bound 0).
    std::optional<std::pair<double, double>> natural_mortality;
    // Why the lethal concentrations have no limits, or limits that mean little; empty when
    // nothing needs saying.
    std::string limits_note;
    // The fiducial limits do not exist (g >= 1): shown "NA", not "nan".
    bool limits_absent = false;
};

// A treatment whose fit failed, kept under "Report it and go on".
struct TreatmentFailure {
    std::string treatment;
    std::int64_t n_obs = 0;
    std::int64_t trials = 0;
    std::string reason;  // the engine's sentence, without the treatment's name
    DoseTable data;      // own copy of its cleaned rows, for the plot's points
};
using TreatmentFailures = std::map<std::string, TreatmentFailure>;

struct ProbitRun {
    std::map<std::string, TreatmentResult> results;  // std::string order = character codes
    TreatmentFailures failures;  // the treatments that could not be fitted (never under "stop")
    DoseTable tox_df;            // twelve columns (none when there is no result)
    DoseTable df_parsed;         // cleaned rows with normalised names and log10dose
    std::optional<std::string> tcol;
    MethodChoices method;                  // the choices the run was made with
    std::vector<ControlRow> control_rows;  // every control row of the table, in table order
    RowCounts row_counts;                  // rows read and dropped by the cleaning
};

// The 35 mortality levels.
const std::vector<double>& p_levels();

// Twelve headers of the toxicity summary table.
const std::vector<std::string>& tox_columns();

std::vector<double> log10_safe(const std::vector<double>& values);
std::pair<double, double> wald_chi2_and_p(double est, double var);

// How the lethal concentrations are formed: the link inverted, and delta-method limits with
// the critical value, or Fieller limits (fiducial) with it.
struct LcMethod {
    Link link;
    bool fieller = false;
    double critical = WALD_Z;
};

// Lethal-concentration tables from the intercept, slope and their covariance block.
// Throws EngineError when b1 is exactly 0.
void lc_tables(double b0, double b1, double var_b0, double cov_b0b1, double var_b1,
               LcTable& log_table, LcTable& dose_table, const LcMethod& method = {});
std::array<double, 3> pick(double pl, const LcTable& table);

// A limit of a lethal concentration in %.<significant>g; one that does not exist (`absent`, the
// treatment's limits_absent) reads "NA" in place of "nan".
std::string lc_limit_text(double v, bool absent, int significant = 4);

// Builds the toxicity summary table from results and failures, in label order; a failed
// treatment's row has its label, observations and trials and "NA" in the other cells.
DoseTable build_tox_table(const std::map<std::string, TreatmentResult>& results,
                          const TreatmentFailures& failures = {});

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
