#pragma once
// The analysis as one JSON document: reals in the shortest form that reads back to the same
// double, not a number as null, infinities as the strings "inf" and "-inf".

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/combined.h"
#include "engine/probit.h"
#include "engine/ratios.h"

namespace tovarin {

using Json = nlohmann::ordered_json;

// A real as a JSON value (null for NaN, "inf"/"-inf" for infinities).
Json json_real(double v);
Json json_fit(const GlmFit& fit);
Json json_treatment(const TreatmentResult& r);
Json json_comparison(const CombinedFit& combo);
Json json_ratios(const RatioTable& ratios);

// The whole document; `combo` and `ratios` are null when not requested.
Json analysis_document(const std::string& input, const ProbitRun& run, const CombinedFit* combo,
                       const RatioTable* ratios);

// Indented text of a document; arrays of plain values stay on one line.
std::string dump_json(const Json& doc);

}  // namespace tovarin
