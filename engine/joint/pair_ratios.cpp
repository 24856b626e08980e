#include "engine/joint/pair_ratios.h"

#include <unordered_map>

namespace tovarin {

RatioTable all_pairs_ratios(const std::optional<std::string>& tcol, const CombinedFit* combo,
                            const std::vector<double>& lcx_list, const Progress& progress) {
    RatioTable out;
    if (!combo) return out;
    const auto& levels = combo->levels;
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < levels.size(); ++i) place.emplace(levels[i], i);
    for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
        // each pair's rows are those of the single-reference table, so both always agree
        RatioTable rows = ratios_table(tcol, combo, lcx_list, levels[i]);
        for (auto& row : rows)
            if (place.at(row.target) > i) out.push_back(std::move(row));
        if (progress) progress(i + 1, levels.size() - 1);
    }
    return out;
}

}  // namespace tovarin
