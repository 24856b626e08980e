#pragma once
// Which model fits best: every treatment fitted by each link, without and (when it has
// controls) with natural mortality estimated, ranked by Akaike's criterion, and the sum of the
// treatments' separate fits as "Overall".
//
// Every model of a treatment is judged on the same rows: its treated rows and its control
// rows. Without natural mortality a control row has P = 0, so a control death makes that
// model impossible (log-likelihood -inf, weight 0). The log-likelihood is the binomial one with
// its binomial coefficients, as R's logLik() of the glm gives it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/glm/link.h"
#include "engine/probit/dose_table.h"
#include "engine/session/method_choices.h"
#include "engine/session/numeric_sheets.h"
#include "platform/progress.h"

namespace tovarin {

// The label of the row that sums the treatments' fits.
inline constexpr const char* MODELS_OVERALL = "Overall";

struct ModelRow {
    std::string treatment;  // a treatment's label, or MODELS_OVERALL
    Link link;
    bool natural = false;  // C estimated with the line
    std::string failure;   // why the model could not be fitted; empty when it was
    double loglik = 0, aic = 0, delta_aic = 0, weight = 0;
    int parameters = 0;
    double pearson_chi2 = 0, pearson_p = 0;
    int pearson_df = 0;
    double max_residual = 0;  // the largest |Pearson residual| of its dose groups
    // estimate and limits with the held run's limits method; none for "Overall"
    std::optional<std::array<double, 3>> LC50;
    bool limits_absent = false;  // fiducial limits that do not exist
    bool held = false;           // the model of the held run
};

struct ModelTable {
    std::vector<ModelRow> rows;  // per treatment in label order, then "Overall"; models in turn
    double confidence = DEFAULT_CONFIDENCE;
};

// The models of the loaded table `df` under the held run's other choices (limits, confidence,
// goodness-of-fit df). `progress` counts the models fitted (six).
ModelTable model_table(const DoseTable& df, const MethodChoices& held,
                       const Progress& progress = {});

// "probit", "logit + C": a model's name in every output.
std::string model_name(const ModelRow& row);

// Column headings of the table as the terminal, the report and the window show it.
std::vector<std::string> model_headings(double confidence);
// The cells of one row under those headings.
std::vector<std::string> model_cells(const ModelRow& row);

// The workbook's "Models" sheet: the same rows, every number a number cell (an infinite AIC and
// a model that was not fitted: empty cells).
NumericSheet models_sheet(const ModelTable& table);

}  // namespace tovarin
