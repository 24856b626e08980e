#pragma once
// Fit of one treatment: design, GLM, heterogeneity factor, parameter table, goodness of fit
// and lethal concentrations.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/glm/glm_sparse.h"
#include "engine/probit/dose_table.h"
#include "engine/probit/natural_fit.h"
#include "engine/probit/probit.h"

namespace tovarin {

struct TreatmentDesign {
    Eigen::MatrixXd X;                    // empty when the design is held as row lists
    std::optional<glm::SparseRows> rows;  // many replicate indicators: the rows' non-zeros
    std::vector<std::string> columns;     // const, log10dose, rep_<label>... (or log10dose alone)
};

// Design of the given rows of the cleaned table (replicate indicators when the rows hold more
// than one replicate value).
TreatmentDesign treatment_design(const DoseTable& cleaned, const std::vector<std::size_t>& rows);

// Pearson chi-square over the residual degrees of freedom, or 1.0 when those are not positive.
double heterogeneity_factor(const GlmFit& fit);

// The whole record of one treatment. Throws EngineError naming the treatment.
// With `natural`, the line is fitted with natural mortality from those control rows (C
// estimated, or fixed at their observed rate), on the treatment's original counts.
TreatmentResult fit_treatment(const std::string& label, const DoseTable& cleaned,
                              const std::vector<std::size_t>& rows,
                              const MethodChoices& method = {},
                              const NaturalControls* natural = nullptr);

// The record of a treatment whose fit failed for `reason`.
TreatmentFailure failed_treatment(const std::string& label, const DoseTable& cleaned,
                                  const std::vector<std::size_t>& rows, std::string reason);

// Own copy of the given rows of a table, every column kept in its kind.
DoseTable rows_of(const DoseTable& t, const std::vector<std::size_t>& rows);

}  // namespace tovarin
