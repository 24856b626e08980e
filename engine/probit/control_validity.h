#pragma once
// The verdict on a treatment's control group under the chosen guideline: "valid", or
// "invalid: control mortality 14 % > 10 %". Under the WHO rule the verdict also decides the
// correction: a control mortality of 5-20 % is corrected by Abbott's formula, a lower one is
// not corrected, a higher one makes the test invalid (and is not corrected).

#include <string>

#include "engine/probit/controls.h"
#include "engine/session/method_choices.h"

namespace tovarin {

struct ControlVerdict {
    bool checked = false;  // a guideline is chosen
    bool valid = false;
    bool abbott = false;  // the WHO rule asks for Abbott's correction
    std::string text;     // "valid", "valid: Abbott's correction (control mortality 8 %)",
                          // "invalid: ...", "invalid: no control group"; empty when not checked
};

// `group` is the treatment's control group (its own rows, else the shared ones), or null.
ControlVerdict control_verdict(const ControlGuideline& g, const ControlGroup* group);

// The natural-mortality method a treatment with this group is fitted with: the chosen one,
// except under the WHO rule, where the verdict decides (Abbott or Ignore).
NaturalMortality treatment_natural(const MethodChoices& m, const ControlGroup* group);

// A percentage in the verdicts' form: at most two decimals, trailing zeros dropped ("14",
// "6.67").
std::string verdict_percent_text(double percent);

}  // namespace tovarin
