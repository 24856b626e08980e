#pragma once
// The report's closing sections: the tests between treatments and the toxicity ratios.

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/session/model_table.h"
#include "report/layout/layout_cursor.h"

namespace tovarin {

// `heterogeneity`: add the full model's line of Finney's rule (fiducial limits).
void lay_out_comparison(LayoutCursor& cursor, const CombinedFit& combo, bool heterogeneity = false);
// The models ranked by AIC, a row each.
void lay_out_models(LayoutCursor& cursor, const ModelTable& models);
// `confidence`: the level of the ratios' limits, in percent.
void lay_out_ratios(LayoutCursor& cursor, const RatioTable& ratios, double confidence = 95.0);

}  // namespace tovarin
