#pragma once
// Toxicity ratios for every pair of levels: for each level r, in `levels` order, the rows of
// the single-reference table with r as reference and each later level as target.

#include <optional>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "platform/progress.h"

namespace tovarin {

// The reference selector's last entry, and its command-line form.
inline constexpr const char* ALL_PAIRS = "All pairs";
inline constexpr const char* ALL_PAIRS_WORD = "*";

// Empty when the single-reference table would be (no treatment column, no comparison, fewer
// than two levels, an empty LCx list). `progress` counts the references done.
RatioTable all_pairs_ratios(const std::optional<std::string>& tcol, const CombinedFit* combo,
                            const std::vector<double>& lcx_list = {0.5, 0.9},
                            const Progress& progress = {});

}  // namespace tovarin
