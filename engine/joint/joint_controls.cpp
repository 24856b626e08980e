#include "engine/joint/joint_controls.h"

namespace tovarin {

std::optional<LevelControls> level_controls(
    const std::map<std::string, std::optional<ControlGroup>>& treatment_groups,
    const std::vector<ControlRow>& rows, NaturalMortality method) {
    if (method == NaturalMortality::Ignore) return std::nullopt;
    LevelControls out;
    // a group is its set of control rows: treatments served by the same rows share one C
    std::map<std::vector<std::size_t>, int> group_of_rows;
    for (const auto& [label, group] : treatment_groups) {
        if (!group || group->rows.empty()) continue;
        const auto [it, fresh] =
            group_of_rows.try_emplace(group->rows, static_cast<int>(out.groups.size()));
        if (fresh) {
            NaturalControls c;
            c.fixed = method == NaturalMortality::Abbott;
            for (std::size_t i : group->rows) {
                c.dead.push_back(rows.at(i).dead);
                c.n.push_back(rows.at(i).n);
            }
            out.groups.push_back(std::move(c));
        }
        out.group_of.emplace(label, it->second);
    }
    if (out.groups.empty()) return std::nullopt;
    return out;
}

}  // namespace tovarin
