#pragma once
// One analysis as the window and the command line run it: the held results of the last run,
// the comparison and the ratios computed from them, the guards in front of each step and the
// texts of their failures.

#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/dose_table.h"
#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"
#include "engine/session/model_table.h"
#include "engine/session/provenance.h"
#include "engine/session/study_fields.h"
#include "platform/progress.h"

namespace tovarin {

// Prefixes of the failure texts; the failure's own text follows.
inline constexpr const char* ANALYSIS_FAILED = "Analysis failed: ";
inline constexpr const char* COMPARISONS_FAILED = "Comparisons failed:";
inline constexpr const char* RATIOS_FAILED = "Ratios failed: ";
inline constexpr const char* COMPARISONS_TIP =
    "Tip: ensure dose, n, dead are numeric and there are \u2265"
    "2 treatments with \u2265"
    "2 distinct doses each.";
inline constexpr const char* COMPARISONS_GUARD =
    "Comparisons need \u2265"
    "2 treatments.";
inline constexpr const char* RATIOS_GUARD =
    "Ratios need \u2265"
    "2 treatments.";
// Why a run gave no treatment.
inline constexpr const char* NO_ROWS_MESSAGE =
    "no row left to analyse: every row needs numbers for dose, n and dead, with dose > 0, "
    "n > 0 and 0 \u2264 dead \u2264 n.";
inline constexpr const char* NO_TREATMENT_MESSAGE =
    "no row has a treatment value, so there is no treatment to analyse.";

// Why an analysis of `file` stopped when memory ran out: "not enough memory to analyse <file>
// (<rows> rows, <treatments> treatments)", the treatments left out when they are not known
// (AnalysisOutOfMemory::kUnknown).
std::string analysis_memory_text(const std::string& file, std::size_t rows, std::size_t treatments);
// What a failure of an analysis step says after its prefix: its own text, or the text above
// when memory ran out, with the size the run carries or else the caller's.
std::string analysis_failure_text(const std::exception& e, const std::string& file,
                                  std::size_t rows, std::size_t treatments);

// The reference that asks for every pair of treatments: "All pairs" or "*".
bool is_all_pairs(const std::string& ref);

// "Comparisons failed:", a line break, the failure, an empty line and the tip.
std::string comparisons_failure_text(const std::string& what);

class AnalysisSession {
  public:
    // ---- held (names as the window's attributes) ----
    std::map<std::string, TreatmentResult> results;
    TreatmentFailures failures;  // treatments not fitted, under "Report it and go on"
    DoseTable tox_df;
    std::shared_ptr<const DoseTable> df_parsed;      // shared with the results
    std::optional<std::optional<std::string>> tcol;  // outer: set by a run; inner: the name
    std::optional<CombinedFit> combo;
    std::optional<RatioTable> ratios_df;
    MethodChoices method;                  // the choices of the held run
    std::vector<ControlRow> control_rows;  // of the held run's table
    RowCounts row_counts;                  // rows read and dropped by the held run's cleaning
    std::optional<bool> adjust_by_g;       // of the held comparison
    std::vector<double> ratio_lcx;         // of the held ratios
    std::string ratio_reference;           // of the held ratios; "All pairs" for every pair
    StudyFields study;                     // the study's facts, set by the caller with the run
    // "Report: include observed vs expected": the report's table after each treatment and the
    // JSON document's "groups"; set by the caller
    bool report_observed = false;
    // the models ranked by AIC of the held run's table, when asked for (--models, the window's
    // "Models" view); set by the caller
    std::optional<ModelTable> models;

    // Runs the per-treatment analysis. An engine failure throws before anything is stored.
    // Otherwise the four results and the choices are stored; when there is at least one
    // treatment the comparison and the ratios are dropped and nullopt returned, else the
    // reason that no treatment was left is returned and the comparison and ratios stay.
    // `progress` counts the treatments fitted.
    std::optional<std::string> run_analysis(const DoseTable& df, const MethodChoices& choices,
                                            const Progress& progress = {});
    std::optional<std::string> run_analysis(DoseTable&& df, const MethodChoices& choices,
                                            const Progress& progress = {});

    // The guard text when comparisons (ratios) cannot be computed, else nullopt.
    std::optional<std::string> comparison_guard() const;
    std::optional<std::string> ratio_guard() const;
    // Fewer than two fitted treatments, but two or more with an LC50 variance among them and
    // the Spearman–Kärber ones: the ratios are those of log10 LC50 alone, without the joint
    // models.
    bool line_free_ratios_only() const;

    // Fits the joint models with the held run's choices. Throws on failure (see
    // comparisons_failure_text); only a complete result replaces the held comparison.
    const CombinedFit& compute_comparisons(bool adjust_by_g);
    // The ratios from the held comparison for the LCx text and the reference (empty: the
    // default reference). Throws on failure; the held ratios stay then. For every pair,
    // `progress` counts the references done.
    const RatioTable& compute_ratios(const std::string& lcx_text, const std::string& ref,
                                     const Progress& progress = {});

    // Every choice behind the held results, as the report and the workbook list them.
    std::vector<MethodChoice> choices_record() const;
    // The record that ties the held results to their input: the file's name and digest and
    // the time of the run come from the caller.
    Provenance provenance(const std::string& file, const std::string& sha256,
                          const std::string& run_time) const;

    // The first treatment label (the reference when none is chosen): the first fitted one,
    // else the first Spearman–Kärber one; empty with neither.
    std::string default_reference() const;
    // A reference that is no level of the comparison is replaced by its first level; the note
    // saying so, or nullopt.
    std::optional<std::string> reference_note(const std::string& ref) const;

  private:
    std::optional<std::string> store(ProbitRun run);
    // The held run's cleaned rows without those of the failed treatments.
    DoseTable fitted_rows() const;
};

}  // namespace tovarin
