#pragma once
// The control groups of the joint models with natural mortality: one group per distinct set of
// control rows, shared by the treatments it serves (the shared controls serve every treatment
// without own rows), and each level's group.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/probit/controls.h"
#include "engine/probit/natural_fit.h"
#include "engine/session/method_choices.h"

namespace tovarin {

struct LevelControls {
    std::vector<NaturalControls> groups;  // C fixed at each group's rate (Abbott) or estimated
    std::map<std::string, int> group_of;  // level -> its group; a level not listed has none
};

// From each treatment's control group (as the per-treatment run assigned it) and the control
// rows; nothing under "Ignore" or when no treatment has controls.
std::optional<LevelControls> level_controls(
    const std::map<std::string, std::optional<ControlGroup>>& treatment_groups,
    const std::vector<ControlRow>& rows, NaturalMortality method);

}  // namespace tovarin
