#pragma once
// The analysis choices a user makes before a run: the link, the limits method, the use of
// the controls' natural mortality, the degrees of freedom of the goodness of fit and what a
// treatment that cannot be fitted does to the run. The
// window, the command line and the report read them from here; a run holds the choices it was
// made with. Each choice's default keeps every number and text of the plain probit analysis.
//
// A new choice: one field below with its default, its entries in method_entries() (what the
// JSON document and the report print) and, when it has several values, a list like
// limits_methods() that the window's selector and the command line's option read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/glm/link.h"

namespace tovarin {

// The fixed critical value of the 95% Wald limits and bands.
inline constexpr double WALD_Z = 1.96;

// The confidence level of every interval, in percent.
inline constexpr double DEFAULT_CONFIDENCE = 95.0;

// Profile: the profile likelihood of each log10 LCx, under Finney's heterogeneity rule.
// Bootstrap: percentiles of parametric resamples of each treatment.
enum class LimitsMethod { Wald, Fiducial, Profile, Bootstrap };

// The bootstrap's default number of resamples.
inline constexpr int DEFAULT_BOOT_RESAMPLES = 2000;

// What a bootstrap resample redraws.
enum class BootstrapBy {
    Parametric,  // every row's dead from the fitted model's binomial
    Replicates   // at each dose, that dose's rows drawn with replacement
};

// How the bootstrap's limits are read from the resamples.
enum class BootstrapInterval {
    Percentile,  // the (1 ± c)/2 percentiles
    Bca          // bias-corrected and accelerated percentiles
};

// How the mortality of the untreated controls (rows with dose 0) enters the fits.
enum class NaturalMortality {
    Ignore,   // controls are only reported
    Abbott,   // each group's mortality corrected by its controls' before the fit
    Estimate  // P = C + (1 - C) F(eta), C fitted with the line, the controls in the likelihood
};

// The degrees of freedom of a treatment's goodness-of-fit tests.
enum class GofDf {
    Doses,  // distinct doses - 2 (at least 1)
    Rows    // rows - parameters (the rank of the fit), which suits replicate rows
};

// What a treatment whose fit fails does to the run.
enum class OnFailure {
    Stop,     // the run fails with that treatment's reason
    Continue  // the treatment is reported with its reason; the others keep their results
};

// How each treatment's LC50 is estimated.
enum class EstimationMethod {
    Ml,   // maximum likelihood fit of the line (the chosen link)
    Tsk,  // trimmed Spearman–Kärber; the binomial interval without partial kill
    Auto  // per treatment: the fit when it is adequate, else TSK, else the binomial interval
};

// How the Spearman–Kärber estimate and the binomial interval correct the doses by the controls.
enum class TskControl {
    Observed,  // Abbott's formula with the controls' observed rate, then the doses smoothed
    Epa  // the controls smoothed with the doses, then Abbott's formula with their smoothed rate
};

// The largest trim a user may give to the Spearman–Kärber estimate (a fraction of each tail).
inline constexpr double MAX_TRIM = 0.45;
// Which rule a treatment's control group is held to.
enum class Guideline {
    None,   // not checked
    Oecd,   // OECD 202/203: control mortality at most 10 %
    Epa,    // EPA acute WET: control survival at least 90 %
    Who,    // WHO resistance monitoring: 5-20 % corrected by Abbott's formula, above 20 % invalid
    Custom  // control mortality at most `limit` %
};

struct ControlGuideline {
    Guideline kind = Guideline::None;
    double limit = 10.0;  // under Custom: the highest valid control mortality, in %
    bool operator==(const ControlGuideline&) const = default;
};

struct MethodChoices {
    Link link{LinkKind::Probit};
    LimitsMethod limits = LimitsMethod::Wald;
    NaturalMortality natural = NaturalMortality::Ignore;
    GofDf gof_df = GofDf::Doses;
    OnFailure on_failure = OnFailure::Stop;
    EstimationMethod estimation = EstimationMethod::Ml;
    // the Spearman–Kärber trim (a fraction, 0 to MAX_TRIM); none: the automatic trim
    std::optional<double> trim{};
    TskControl tsk_control = TskControl::Observed;
    // every interval's level in percent (0 < c < 100): limits, ratios, the plot's band
    double confidence = DEFAULT_CONFIDENCE;
    // lethal-concentration levels in percent (0 < p < 100) after the 35 of every table
    std::vector<double> lc_levels{};
    ControlGuideline guideline{};
    // under bootstrap limits: the resamples of each treatment and the seed of their streams
    int boot_resamples = DEFAULT_BOOT_RESAMPLES;
    std::uint64_t boot_seed = 0;
    BootstrapBy boot_by = BootstrapBy::Parametric;
    BootstrapInterval boot_interval = BootstrapInterval::Percentile;

    bool is_default() const;
};

// "wald" / "fiducial": the command line's and the JSON document's word.
const char* limits_name(LimitsMethod m);
// "Wald (z = 1.96)" / "Fiducial (Finney)": the window's and the report's word.
const char* limits_label(LimitsMethod m);
// The label of the run's limits: under bootstrap limits with its two choices, "Bootstrap
// (replicates, BCa)"; else limits_label(m.limits).
std::string limits_label(const MethodChoices& m);
// "Bootstrap (parametric, percentile)", "Bootstrap (replicates, BCa)".
std::string bootstrap_limits_label(BootstrapBy by, BootstrapInterval interval);
// Every limits method, the default first.
const std::vector<LimitsMethod>& limits_methods();
// The method with this name or label, if any.
std::optional<LimitsMethod> limits_from_name(const std::string& name);

// "parametric" / "replicates": the command line's and the JSON document's word.
const char* bootstrap_by_name(BootstrapBy b);
// "Parametric" / "Replicates": the window's and the report's word.
const char* bootstrap_by_label(BootstrapBy b);
// Both, the default first.
const std::vector<BootstrapBy>& bootstrap_by_choices();
// The choice with this name or label, if any.
std::optional<BootstrapBy> bootstrap_by_from_name(const std::string& name);

// "percentile" / "bca": the command line's and the JSON document's word.
const char* bootstrap_interval_name(BootstrapInterval i);
// "Percentile" / "BCa": the window's and the report's word.
const char* bootstrap_interval_label(BootstrapInterval i);
// Both, the default first.
const std::vector<BootstrapInterval>& bootstrap_interval_choices();
// The choice with this name or label, if any.
std::optional<BootstrapInterval> bootstrap_interval_from_name(const std::string& name);

// "ignore" / "abbott" / "estimate": the command line's and the JSON document's word.
const char* natural_mortality_name(NaturalMortality m);
// "Ignore" / "Abbott (from controls)" / "Estimate (maximum likelihood)": the window's and the
// report's word.
const char* natural_mortality_label(NaturalMortality m);
// Every natural-mortality method, the default first.
const std::vector<NaturalMortality>& natural_mortality_methods();
// The method with this name or label, if any.
std::optional<NaturalMortality> natural_mortality_from_name(const std::string& name);

// "doses" / "rows": the command line's and the JSON document's word.
const char* gof_df_name(GofDf d);
// "distinct doses − 2" / "rows − parameters": the window's and the report's word.
const char* gof_df_label(GofDf d);
// Both rules, the default first.
const std::vector<GofDf>& gof_df_rules();
// The rule with this name or label, if any.
std::optional<GofDf> gof_df_from_name(const std::string& name);
// The rule a run applies: fiducial limits always test on rows - parameters.
GofDf effective_gof_df(const MethodChoices& m);

// "stop" / "continue": the command line's and the JSON document's word.
const char* on_failure_name(OnFailure f);
// "Stop the analysis" / "Report it and go on": the window's and the report's word.
const char* on_failure_label(OnFailure f);
// Both, the default first.
const std::vector<OnFailure>& on_failure_choices();
// The choice with this name or label, if any.
std::optional<OnFailure> on_failure_from_name(const std::string& name);

// "ml" / "tsk" / "auto": the command line's and the JSON document's word.
const char* estimation_name(EstimationMethod m);
// "Maximum likelihood (probit/logit/cloglog)" / "Trimmed Spearman–Kärber" / "Automatic (EPA
// flowchart)": the window's and the report's word.
const char* estimation_label(EstimationMethod m);
// Every estimation method, the default first.
const std::vector<EstimationMethod>& estimation_methods();
// The method with this name or label, if any.
std::optional<EstimationMethod> estimation_from_name(const std::string& name);
// "observed" / "epa": the command line's and the JSON document's word.
const char* tsk_control_name(TskControl c);
// "Abbott, then smoothing" / "Smoothing with the control, then Abbott (EPA)": the window's and
// the report's word.
const char* tsk_control_label(TskControl c);
// Both, the default first.
const std::vector<TskControl>& tsk_control_choices();
// The choice with this name or label, if any.
std::optional<TskControl> tsk_control_from_name(const std::string& name);
// The levels of the window's "Confidence:" selector, the default first.
const std::vector<double>& confidence_levels();
// "99", "99.5": a level in percent as the outputs write it (shortest decimal text).
std::string percent_text(double level);
// The level in this text ("99", "99 %", "99.5%"); none unless 0 < level < 100.
std::optional<double> confidence_from_text(const std::string& text);
// The extra LC levels in this text ("99.9, 99.99"; commas, semicolons or blanks between
// them); throws std::invalid_argument naming an entry that is not a level 0 < p < 100.
std::vector<double> lc_levels_from_text(const std::string& text);
// "99.9, 99.99".
std::string lc_levels_text(const std::vector<double>& levels);
// The upper quantile's probability of a two-sided interval at `confidence` (0.975 at 95).
double upper_tail_probability(double confidence);
// The normal critical value of Wald limits at `confidence`: exactly 1.96 at 95, else the
// normal quantile.
double wald_critical(double confidence);
// "95% Confidence Limits" / "99% Fiducial Limits".
std::string limits_heading(double confidence, bool fiducial);
// The same for a limits method: "95% Profile-Likelihood Limits" for the profile, "95% Bootstrap
// Limits (2,000 resamples, percentile)" for the bootstrap ("..., BCa)" under BCa).
std::string limits_heading(double confidence, LimitsMethod m,
                           int resamples = DEFAULT_BOOT_RESAMPLES,
                           BootstrapInterval interval = BootstrapInterval::Percentile);
// A seed from the clock, for a bootstrap run without one.
std::uint64_t seed_from_time();
// "none" / "oecd" / "epa" / "who" / "custom:12.5": the command line's and the JSON document's
// word.
std::string guideline_name(const ControlGuideline& g);
// "None", "OECD 202/203 (control mortality ≤ 10 %)", "EPA acute WET (control survival ≥ 90 %)",
// "WHO resistance monitoring (5–20 %: Abbott; > 20 %: invalid)", "Custom (control mortality
// ≤ 12.5 %)": the window's and the report's words.
std::string guideline_label(const ControlGuideline& g);
// The four fixed rules and the custom one at 10 %, the default first.
const std::vector<ControlGuideline>& guidelines();
// The rule with this name or label; "custom:PERCENT" (or "custom=PERCENT") with 0 <= PERCENT
// < 100 sets the custom limit. Nothing for any other text.
std::optional<ControlGuideline> guideline_from_name(const std::string& name);

// One choice as the outputs name it: key and word ("link", "logit") for the JSON document,
// heading and label ("Link", "Logit") for the report.
struct MethodEntry {
    std::string key, value, heading, label;
};
// Link and limits always; natural mortality when it is not "Ignore"; the goodness-of-fit
// degrees of freedom when "rows" is chosen; the failure choice when it is "continue"; the
// estimation method when it is not maximum likelihood, with the trim when one is given and the
// control correction when it is the EPA order; the
// confidence level when it is not 95; the extra LC levels when there are any; the
// guideline when one is chosen; under bootstrap limits the resamples, the seed, what is
// resampled and the interval (the limits' label then names the last two).
std::vector<MethodEntry> method_entries(const MethodChoices& m);

// The report's method line, "Link: Logit   Limits: Fiducial (Finney)".
std::string method_line(const MethodChoices& m);

}  // namespace tovarin
