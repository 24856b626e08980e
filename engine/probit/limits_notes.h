#pragma once
// Why a lethal concentration or a ratio has no 95% limits, or limits that mean little: Fieller's
// g = c^2 var(b) / b^2 of the slope b, whose set of values is unbounded once g >= 1.

#include <string>

namespace tovarin {

// g of a slope b with variance var_b at the critical value c; NaN when it cannot be formed.
double fieller_g(double b, double var_b, double c);
// Fieller's set is bounded only when g is a number below 1.
bool fieller_unbounded(double g);

// "slope not significant: Fieller limits unbounded (g = 1.41)": a ratio of the parallel model.
std::string unbounded_ratio_note(double g);
// "g = 3.7 ≥ 1: slope not significant at 95 %": fiducial limits of a lethal concentration.
// `confidence` in percent.
std::string no_fiducial_limits_note(double g, double confidence = 95.0);
// "slope not significant (p = 1.0): LC not estimable": Wald limits of a slope indistinguishable
// from 0.
std::string slope_not_significant_note(double p);

}  // namespace tovarin
