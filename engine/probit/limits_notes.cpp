#include "engine/probit/limits_notes.h"

#include <cmath>
#include <limits>

#include "engine/probit/number_format.h"
#include "engine/session/method_choices.h"

namespace tovarin {

namespace {

// %.<significant>g, with ".0" after a whole number so it reads as a measured value ("1.0").
std::string note_number(double v, int significant) {
    std::string s = fmt_g(v, significant);
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

double fieller_g(double b, double var_b, double c) {
    if (b == 0.0) return std::numeric_limits<double>::quiet_NaN();
    return c * c * var_b / (b * b);
}

bool fieller_unbounded(double g) { return g >= 1.0; }

std::string unbounded_ratio_note(double g) {
    return "slope not significant: Fieller limits unbounded (g = " + note_number(g, 3) + ")";
}

std::string no_fiducial_limits_note(double g, double confidence) {
    return "g = " + note_number(g, 3) + " \u2265 1: slope not significant at " +
           percent_text(confidence) + " %";
}

std::string slope_not_significant_note(double p) {
    return "slope not significant (p = " + note_number(p, 2) + "): LC not estimable";
}

}  // namespace tovarin
