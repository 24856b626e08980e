#pragma once
// Tick positions and tick texts for the dose axes: round steps on a linear axis, decades
// (or 1-2-5 steps in a narrow range) on a logarithmic one.

#include <QString>
#include <vector>

namespace tovarin {

// Round step (1, 2, 2.5 or 5 times a power of ten) giving at most `max_ticks` ticks inside
// [lo, hi]; the ticks themselves in ascending order. Empty for an empty or non-finite range.
double nice_step(double lo, double hi, int max_ticks);
std::vector<double> nice_ticks(double lo, double hi, int max_ticks);

// Major ticks of a logarithmic axis over [lo, hi] (lo > 0): the powers of ten inside, or,
// when fewer than three fit, 1, 2 and 5 times them, or, when still fewer than two fit, every
// whole multiple 1..9 of them, or, when still fewer than two fit, round linear steps.
std::vector<double> log_major_ticks(double lo, double hi);
// Minor ticks of a logarithmic axis: every 1..9 multiple of a power of ten inside [lo, hi]
// that is not a major tick.
std::vector<double> log_minor_ticks(double lo, double hi, const std::vector<double>& majors);

// Text of a linear tick, with as many decimals as the step needs ("0", "2.5", "0.001").
QString linear_tick_text(double value, double step);
// Text of a logarithmic tick: the plain number between 0.001 and 10000, else "1e+05".
QString log_tick_text(double value);

}  // namespace tovarin
