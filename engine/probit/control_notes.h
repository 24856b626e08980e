#pragma once
// A treatment that natural mortality leaves uncorrected while others are corrected: under
// "Abbott (from controls)" or "Estimate (maximum likelihood)" a treatment without a control
// group is fitted with C = 0, so its line and every ratio with a corrected one compare unlike
// things. The note that says so, for the treatment and for such a ratio.

#include <map>
#include <string>

#include "engine/session/method_choices.h"

namespace tovarin {

inline constexpr const char* NO_CONTROL_NOTE = "no control group: not corrected";

// Label -> NO_CONTROL_NOTE for each treatment without controls (has_controls false) when the
// choice corrects and at least one other treatment has controls. Nothing under "Ignore", nor
// when no treatment has controls: then nothing is corrected and nothing needs saying.
std::map<std::string, std::string> control_notes(const std::map<std::string, bool>& has_controls,
                                                 NaturalMortality method);

// The note of a ratio whose one side is corrected and the other not: "B: no control group:
// not corrected", naming the uncorrected side; empty when both sides are alike.
std::string ratio_control_note(const std::map<std::string, std::string>& notes,
                               const std::string& reference, const std::string& target);

}  // namespace tovarin
