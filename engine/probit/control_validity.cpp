#include "engine/probit/control_validity.h"

#include "engine/probit/number_format.h"

namespace tovarin {

namespace {

constexpr double WHO_CORRECT_FROM = 5.0;  // %: Abbott's correction from here
constexpr double WHO_INVALID_ABOVE = 20.0;

std::string mortality_over(double m, double limit) {
    return "invalid: control mortality " + verdict_percent_text(m) + " % > " +
           verdict_percent_text(limit) + " %";
}

}  // namespace

std::string verdict_percent_text(double percent) {
    std::string s = fmt_f(percent, 2);
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

ControlVerdict control_verdict(const ControlGuideline& g, const ControlGroup* group) {
    ControlVerdict v;
    if (g.kind == Guideline::None) return v;
    v.checked = true;
    if (!group || !(group->n > 0)) {
        v.text = "invalid: no control group";
        return v;
    }
    // multiplied first, so 5 of 50 is exactly 10 %
    const double m = 100.0 * group->dead / group->n;
    const auto at_most = [&](double limit) {
        v.valid = m <= limit;
        v.text = v.valid ? "valid" : mortality_over(m, limit);
    };
    switch (g.kind) {
        case Guideline::Oecd:
            at_most(10.0);
            break;
        case Guideline::Custom:
            at_most(g.limit);
            break;
        case Guideline::Epa: {
            const double survival = 100.0 - m;
            v.valid = survival >= 90.0;
            v.text = v.valid ? "valid"
                             : "invalid: control survival " + verdict_percent_text(survival) +
                                   " % < 90 %";
            break;
        }
        case Guideline::Who:
            if (m > WHO_INVALID_ABOVE) {
                v.text = mortality_over(m, WHO_INVALID_ABOVE);
            } else if (m >= WHO_CORRECT_FROM) {
                v.valid = v.abbott = true;
                v.text = "valid: Abbott's correction (control mortality " +
                         verdict_percent_text(m) + " %)";
            } else {
                v.valid = true;
                v.text = "valid";
            }
            break;
        case Guideline::None:
            break;
    }
    return v;
}

NaturalMortality treatment_natural(const MethodChoices& m, const ControlGroup* group) {
    if (m.guideline.kind != Guideline::Who) return m.natural;
    return control_verdict(m.guideline, group).abbott ? NaturalMortality::Abbott
                                                      : NaturalMortality::Ignore;
}

}  // namespace tovarin
