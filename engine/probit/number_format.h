#pragma once
// printf-like number forms with "nan" (never signed) and "inf"/"-inf", and the p-value form.

#include <optional>
#include <string>

namespace tovarin {

std::string fmt_g(double v, int significant);  // %.4g, %.6g ...
std::string fmt_f(double v, int decimals);     // %.2f, %.4f ...
// Five decimals while they show at least three significant digits (and for an exact 0, which
// they show exactly), else four significant digits (%.4g): a dose near 1e-9 keeps its digits.
std::string fmt_f5_or_g4(double v);
// "NA", "<1e-16", "<0.0001" or four decimals.
std::string fmt_p(double p);
std::string fmt_p(const std::optional<double>& p);
// Shortest decimal text that reads back to the same double ("2.0", "0.5", "1e-05", "1e+16").
std::string repr_double(double v);
// A toxicity ratio as tables and the report show it: %.4g when finite, else "NA".
std::string fmt_ratio(double v);
// Its 95% limits: "lo–hi" (en dash, %.4g each) when both are finite, else "NA".
// With `open_sides` (profile limits) a side without a bound reads "0" or "inf" instead.
std::string fmt_ratio_ci(double lo, double hi, bool open_sides = false);

}  // namespace tovarin
