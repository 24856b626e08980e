#pragma once
// Numbers behind the two plots: dose grids, fitted curves with their 95% bands, observed
// mortalities, the probit scale and the probit lines of the 3D view. No drawing here.

#include <Eigen/Dense>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/probit/dose_table.h"
#include "engine/probit/probit.h"
#include "engine/session/method_choices.h"

namespace tovarin {

inline constexpr int CURVE_POINTS_2D = 400;
inline constexpr int CURVE_POINTS_3D = 220;
inline constexpr double BAND_Z = WALD_Z;  // the band of Wald limits

// `n` values evenly spaced from `lo` to `hi`, both ends included (linear in the value).
std::vector<double> linear_grid(double lo, double hi, int n);
// The doses of a curve: evenly spaced in log10(dose) for a log10 axis (both ends exact), so the
// curve follows the model there too; else linear_grid. A range that is not positive falls
// back to the linear grid.
std::vector<double> dose_grid(double lo, double hi, int n, bool log_axis);

// Smallest and largest finite value; NaN, NaN when there is none.
std::pair<double, double> finite_range(const std::vector<double>& values);

// Dose, n and dead of a treatment's cleaned rows as numbers (NaN where a cell is not one).
std::vector<double> data_doses(const DoseTable& data);

// Observed points of one treatment: dose and 100 * dead / n, one per row.
struct ObservedPoints {
    std::vector<double> dose, mortality;
};
ObservedPoints observed_points(const DoseTable& data);

// The 2x2 covariance block of intercept and slope (design columns `const` and `log10dose`)
// as the fit reports it. NaN entries when a column is missing.
Eigen::Matrix2d intercept_slope_cov(const GlmFit& fit);

// Fitted curve and 95% band over a dose grid, all in percent.
struct CurveBand {
    std::vector<double> dose, fit, lower, upper;
};
// Grid of `n` doses from d_min to d_max; eta = b0 + b1 log10(d), s = sqrt(max(0, var eta)),
// fit = 100 F(eta), band = 100 F(eta -/+ c s), F the link's distribution function (Phi) and c
// the critical value (1.96).
CurveBand curve_band(double d_min, double d_max, double b0, double b1, const Eigen::Matrix2d& v,
                     int n = CURVE_POINTS_2D, bool log_axis = false, Link link = {},
                     double critical = BAND_Z);
// Same, for one treatment of an analysis (its own dose range, b0, b1, covariance and link;
// under fiducial limits the covariance scaled by Finney's h and its critical value).
CurveBand curve_band(const TreatmentResult& r, bool log_axis = false);

// What the dose-mortality plot draws of one treatment: its observed points and its curve
// with the band.
struct TreatmentCurves {
    ObservedPoints points;
    CurveBand band;
};
// The curves of many treatments, in the order given, worked out on every core: each is the
// observed_points and curve_band of its treatment.
std::vector<TreatmentCurves> treatment_curves(const std::vector<const TreatmentResult*>& results,
                                              bool log_axis);

// Mortality ticks of the left axis, in percent.
const std::vector<double>& mortality_ticks();
// Values of the right axis on the link's scale (probit: 3..7) and their heights in percent
// (probit: 100 Phi(z - 5)).
const std::vector<double>& probit_tick_values(Link link = {});
std::vector<double> probit_tick_positions(Link link = {});

// Fitted line of one treatment in three dimensions: dose, 100 mu and its value on the link's
// scale (probit: z = 5 + Phi^-1(mu)), mu = F(b0 + b1 log10(d)), over `n` doses of its own range.
struct Curve3D {
    std::vector<double> dose, mortality, probit;
};
Curve3D probit_curve_3d(double d_min, double d_max, double b0, double b1, int n = CURVE_POINTS_3D,
                        bool log_axis = false, Link link = {});
Curve3D probit_curve_3d(const TreatmentResult& r, bool log_axis = false);

// Smallest and largest dose over every treatment's rows.
std::pair<double, double> overall_dose_range(const std::map<std::string, TreatmentResult>& results);

}  // namespace tovarin
