#pragma once
// Standard normal, chi-square and Student t distribution functions in double precision.
// NaN arguments give NaN instead of throwing.

namespace tovarin {

double norm_cdf(double x);       // Phi
double norm_pdf(double x);       // phi
double norm_quantile(double p);  // Phi^-1; -inf at 0, inf at 1, NaN outside [0, 1]
double chi2_cdf(double x, double df);
// Quantile of Student's t with df > 0 degrees of freedom; NaN outside (0, 1) or for df <= 0.
double student_t_quantile(double p, double df);
// Upper tail as 1 - F(x; df): a huge statistic gives exactly 0. NaN for NaN input or df <= 0.
double chi2_sf(double x, double df);

}  // namespace tovarin
