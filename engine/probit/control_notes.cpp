#include "engine/probit/control_notes.h"

#include <algorithm>

namespace tovarin {

std::map<std::string, std::string> control_notes(const std::map<std::string, bool>& has_controls,
                                                 NaturalMortality method) {
    std::map<std::string, std::string> notes;
    if (method == NaturalMortality::Ignore) return notes;
    const bool any = std::any_of(has_controls.begin(), has_controls.end(),
                                 [](const auto& entry) { return entry.second; });
    if (!any) return notes;
    for (const auto& [label, has] : has_controls)
        if (!has) notes.emplace(label, NO_CONTROL_NOTE);
    return notes;
}

std::string ratio_control_note(const std::map<std::string, std::string>& notes,
                               const std::string& reference, const std::string& target) {
    const auto r = notes.find(reference), t = notes.find(target);
    if ((r == notes.end()) == (t == notes.end())) return {};
    const auto& uncorrected = r != notes.end() ? *r : *t;
    return uncorrected.first + ": " + uncorrected.second;
}

}  // namespace tovarin
