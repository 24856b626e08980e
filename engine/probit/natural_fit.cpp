#include "engine/probit/natural_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/glm/distributions.h"
#include "engine/glm/engine_error.h"

namespace tovarin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxIterations = 200;
constexpr int kMaxHalvings = 60;
// Beyond this |eta| every link's tails are below the smallest normal double.
constexpr double kEtaMax = 37.0;
constexpr double kStepTol = 1e-10;

// Log-likelihood, its gradient and both informations at one point. Parameters are beta, then
// one C per group (held also when fixed, so the places never change).
struct State {
    double loglik = 0;
    Eigen::VectorXd gradient;
    Eigen::MatrixXd observed;  // minus the second derivatives
    Eigen::MatrixXd expected;
};

struct Problem {
    const NaturalRows& rows;
    Link link;
    bool estimate;  // the groups' C are parameters, their control rows in the likelihood
    Eigen::Index p() const { return rows.X.cols; }
    Eigen::Index groups() const { return static_cast<Eigen::Index>(rows.controls.size()); }
};

// One observation's share, given P and Q = 1 - P: the log-likelihood, its first and (minus) its
// second derivative in P. A term whose factor y or 1 - y is 0 counts as 0, so P = 0 or Q = 0
// is fine where the data allow it.
struct Share {
    double l = 0, a = 0, b = 0;
};

Share share(double y, double w, double P, double Q) {
    Share s;
    if (y > 0) {
        s.l += w * y * std::log(P);
        s.a += w * y / P;
        s.b += w * y / (P * P);
    }
    if (y < 1) {
        s.l += w * (1.0 - y) * std::log(Q);
        s.a -= w * (1.0 - y) / Q;
        s.b += w * (1.0 - y) / (Q * Q);
    }
    return s;
}

double eta_of(const glm::SparseRows& X, Eigen::Index i, const Eigen::VectorXd& theta) {
    double e = 0;
    for (std::size_t k = X.start[i]; k < X.start[i + 1]; ++k) e += X.val[k] * theta[X.col[k]];
    return std::clamp(e, -kEtaMax, kEtaMax);
}

double group_C(const Problem& pr, Eigen::Index i, const Eigen::VectorXd& theta) {
    const int g = pr.rows.group[i];
    return g < 0 ? 0.0 : theta[pr.p() + g];
}

State evaluate(const Problem& pr, const Eigen::VectorXd& theta) {
    const NaturalRows& rows = pr.rows;
    const Eigen::Index p = pr.p(), k = p + pr.groups();
    State s;
    s.gradient = Eigen::VectorXd::Zero(k);
    s.observed = Eigen::MatrixXd::Zero(k, k);
    s.expected = Eigen::MatrixXd::Zero(k, k);
    // the non-zero entries of one row's derivative of P: places and values
    std::vector<Eigen::Index> at;
    std::vector<double> d, x;
    for (Eigen::Index i = 0; i < rows.X.rows(); ++i) {
        if (rows.w[i] == 0) continue;
        const double C = group_C(pr, i, theta);
        const double e = eta_of(rows.X, i, theta);
        const double F = pr.link.cdf(e), U = pr.link.upper(e);
        const double f = pr.link.density(e), fs = pr.link.density_slope(e);
        const double P = C + (1.0 - C) * F, Q = (1.0 - C) * U;
        const Share sh = share(rows.y[i], rows.w[i], P, Q);
        s.loglik += sh.l;
        at.clear();
        d.clear();
        x.clear();
        for (std::size_t j = rows.X.start[i]; j < rows.X.start[i + 1]; ++j) {
            at.push_back(rows.X.col[j]);
            x.push_back(rows.X.val[j]);
            d.push_back((1.0 - C) * f * rows.X.val[j]);
        }
        const std::size_t nb = at.size();
        const bool with_C = pr.estimate && rows.group[i] >= 0;
        if (with_C) {
            at.push_back(p + rows.group[i]);
            d.push_back(U);
        }
        for (std::size_t a = 0; a < at.size(); ++a) {
            s.gradient[at[a]] += sh.a * d[a];
            for (std::size_t b = 0; b < at.size(); ++b) {
                s.observed(at[a], at[b]) += sh.b * d[a] * d[b];
                s.expected(at[a], at[b]) += rows.w[i] / (P * Q) * d[a] * d[b];
            }
        }
        // the second derivatives of P: (1 - C) f' x x' in beta, -f x between beta and C
        for (std::size_t a = 0; a < nb; ++a) {
            for (std::size_t b = 0; b < nb; ++b)
                s.observed(at[a], at[b]) -= sh.a * (1.0 - C) * fs * x[a] * x[b];
            if (with_C) {
                s.observed(at[a], at[nb]) += sh.a * f * x[a];
                s.observed(at[nb], at[a]) += sh.a * f * x[a];
            }
        }
    }
    if (!pr.estimate) return s;
    for (Eigen::Index g = 0; g < pr.groups(); ++g) {
        const NaturalControls& c = rows.controls[g];
        const double C = theta[p + g];
        for (std::size_t j = 0; j < c.n.size(); ++j) {
            const double w = c.n[j], y = c.dead[j] / w;
            const Share sh = share(y, w, C, 1.0 - C);
            s.loglik += sh.l;
            s.gradient[p + g] += sh.a;
            s.observed(p + g, p + g) += sh.b;
            s.expected(p + g, p + g) += w / (C * (1.0 - C));
        }
    }
    return s;
}

double controls_dead(const NaturalControls& c) {
    double s = 0;
    for (double v : c.dead) s += v;
    return s;
}

double controls_n(const NaturalControls& c) {
    double s = 0;
    for (double v : c.n) s += v;
    return s;
}

// Start: each group's C from its controls (kept inside (0, 1) when estimated), beta by weighted
// least squares of the link quantiles of the rows' mortality after Abbott's correction by it.
Eigen::VectorXd start_values(const Problem& pr) {
    const NaturalRows& rows = pr.rows;
    const Eigen::Index p = pr.p(), m = rows.X.rows();
    Eigen::VectorXd theta(p + pr.groups());
    for (Eigen::Index g = 0; g < pr.groups(); ++g) {
        const double dead = controls_dead(rows.controls[g]), n = controls_n(rows.controls[g]);
        theta[p + g] = pr.estimate ? (dead + 0.5) / (n + 1.0) : dead / n;
    }
    Eigen::VectorXd z(m);
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(m, p);
    for (Eigen::Index i = 0; i < m; ++i) {
        const double C = group_C(pr, i, theta);
        const double adj = 0.5 / (rows.w[i] + 1.0);
        const double q = (rows.y[i] * rows.w[i] + 0.5) / (rows.w[i] + 1.0);
        const double corrected = std::clamp((q - C) / (1.0 - C), adj, 1.0 - adj);
        const double sw = std::sqrt(rows.w[i]);
        z[i] = sw * pr.link.quantile(corrected);
        for (std::size_t k = rows.X.start[i]; k < rows.X.start[i + 1]; ++k)
            A(i, rows.X.col[k]) = sw * rows.X.val[k];
    }
    theta.head(p) = A.colPivHouseholderQr().solve(z);
    return theta;
}

Eigen::MatrixXd submatrix(const Eigen::MatrixXd& M, const std::vector<Eigen::Index>& idx) {
    const auto n = static_cast<Eigen::Index>(idx.size());
    Eigen::MatrixXd out(n, n);
    for (Eigen::Index a = 0; a < n; ++a)
        for (Eigen::Index b = 0; b < n; ++b) out(a, b) = M(idx[a], idx[b]);
    return out;
}

// Solves M delta = g over the free parameters.
Eigen::VectorXd solve_step(const State& s, const std::vector<Eigen::Index>& free) {
    const auto n = static_cast<Eigen::Index>(free.size());
    Eigen::VectorXd g(n);
    for (Eigen::Index a = 0; a < n; ++a) g[a] = s.gradient[free[a]];
    // Newton where the observed information is positive definite, else the expected one
    Eigen::VectorXd step;
    Eigen::LLT<Eigen::MatrixXd> newton(submatrix(s.observed, free));
    if (newton.info() == Eigen::Success)
        step = newton.solve(g);
    else
        step = submatrix(s.expected, free).ldlt().solve(g);
    Eigen::VectorXd delta = Eigen::VectorXd::Zero(s.gradient.size());
    for (Eigen::Index a = 0; a < n; ++a) delta[free[a]] = step[a];
    return delta;
}

Eigen::MatrixXd inverse_information(const State& s, const std::vector<Eigen::Index>& free) {
    const auto n = static_cast<Eigen::Index>(free.size());
    Eigen::LLT<Eigen::MatrixXd> llt(submatrix(s.observed, free));
    if (llt.info() != Eigen::Success)
        throw EngineError(
            "the model with natural mortality has no positive definite information at its "
            "estimate, so no standard errors can be given");
    const Eigen::MatrixXd inv = llt.solve(Eigen::MatrixXd::Identity(n, n));
    const Eigen::Index k = s.gradient.size();
    Eigen::MatrixXd out = Eigen::MatrixXd::Constant(k, k, kNaN);
    for (Eigen::Index a = 0; a < n; ++a)
        for (Eigen::Index b = 0; b < n; ++b) out(free[a], free[b]) = inv(a, b);
    return out;
}

// Pearson chi-square, deviance and one-trial log-likelihood over the rows at the estimate.
void goodness_of_fit(const Problem& pr, const Eigen::VectorXd& theta, GlmFit& fit) {
    const NaturalRows& rows = pr.rows;
    double pearson = 0, deviance = 0, loglik = 0;
    auto add = [&](double y, double w, double P, double Q) {
        if (w == 0) return;
        const double r = y * Q - (1.0 - y) * P;      // y - P without cancellation
        if (r != 0) pearson += w * r * r / (P * Q);  // controls at C = 0 that never died
        double dev = 0, ll = -std::lgamma(y + 1.0) - std::lgamma(2.0 - y);
        if (y > 0) {
            dev += y * std::log(y / P);
            ll += y * std::log(P);
        }
        if (y < 1) {
            dev += (1.0 - y) * std::log((1.0 - y) / Q);
            ll += (1.0 - y) * std::log(Q);
        }
        deviance += 2.0 * w * dev;
        loglik += w * ll;
    };
    for (Eigen::Index i = 0; i < rows.X.rows(); ++i) {
        const double C = group_C(pr, i, theta);
        const double e = eta_of(rows.X, i, theta);
        add(rows.y[i], rows.w[i], C + (1.0 - C) * pr.link.cdf(e), (1.0 - C) * pr.link.upper(e));
    }
    if (pr.estimate)
        for (Eigen::Index g = 0; g < pr.groups(); ++g) {
            const NaturalControls& c = rows.controls[g];
            const double C = theta[pr.p() + g];
            for (std::size_t j = 0; j < c.n.size(); ++j)
                add(c.dead[j] / c.n[j], c.n[j], C, 1.0 - C);
        }
    fit.pearson_chi2 = pearson;
    fit.deviance = deviance;
    fit.loglik = loglik;
}

// The dense design as lists of its rows' entries that are not 0.
glm::SparseRows row_lists(const Eigen::MatrixXd& X) {
    glm::SparseRows out;
    out.cols = X.cols();
    out.start.push_back(0);
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        for (Eigen::Index j = 0; j < X.cols(); ++j)
            if (X(i, j) != 0.0) {
                out.col.push_back(static_cast<int>(j));
                out.val.push_back(X(i, j));
            }
        out.start.push_back(out.col.size());
    }
    return out;
}

// What the controls allow before the fit: per group, whether no control died (C may then be
// 0), and the control subjects in all. Throws EngineError on values the fit cannot take.
struct ControlTotals {
    std::vector<bool> all_alive;
    double subjects = 0;
};

ControlTotals checked_controls(const NaturalRows& rows) {
    if (!rows.y.allFinite() || !rows.w.allFinite() ||
        !std::all_of(rows.X.val.begin(), rows.X.val.end(),
                     [](double v) { return std::isfinite(v); }))
        throw EngineError(GLM_NONFINITE_MESSAGE);
    ControlTotals totals;
    for (const NaturalControls& c : rows.controls) {
        for (std::size_t j = 0; j < c.n.size(); ++j)
            if (!std::isfinite(c.dead[j]) || !std::isfinite(c.n[j]))
                throw EngineError(GLM_NONFINITE_MESSAGE);
        const double dead = controls_dead(c), n = controls_n(c);
        if (!(n > 0)) throw EngineError("the treatment has no control rows to estimate C from");
        if (dead >= n)
            throw EngineError(
                "every control subject died, so the natural mortality C would be 1 and no dose "
                "effect could be seen");
        totals.all_alive.push_back(dead == 0);
        totals.subjects += n;
    }
    return totals;
}

// beta always; a group's C when estimated, unless it stays at 0 because the likelihood
// falls as C grows from there
std::vector<Eigen::Index> free_parameters(const Problem& pr, const Eigen::VectorXd& theta,
                                          const State& at) {
    const Eigen::Index p = pr.p(), G = pr.groups();
    std::vector<Eigen::Index> free;
    for (Eigen::Index j = 0; j < p; ++j) free.push_back(j);
    if (pr.estimate)
        for (Eigen::Index g = 0; g < G; ++g)
            if (!(theta[p + g] == 0.0 && at.gradient[p + g] <= 0.0)) free.push_back(p + g);
    return free;
}

// Newton steps from `theta`, each halved until the likelihood does not fall, until a whole
// step moves no parameter; `theta` and its state `s` are then the maximum. The steps taken;
// throws EngineError when they do not converge.
int maximize(const Problem& pr, const std::vector<bool>& all_alive, Eigen::VectorXd& theta,
             State& s) {
    const Eigen::Index p = pr.p(), G = pr.groups();
    const bool estimate = pr.estimate;
    bool converged = false;
    int iterations = 0;
    for (; iterations < kMaxIterations && !converged; ++iterations) {
        const std::vector<Eigen::Index> free = free_parameters(pr, theta, s);
        const Eigen::VectorXd delta = solve_step(s, free);
        if (!delta.allFinite()) break;
        double t = 1.0;
        bool accepted = false;
        Eigen::VectorXd next;
        State ns;
        for (int h = 0; h < kMaxHalvings; ++h, t *= 0.5) {
            next = theta + t * delta;
            // C = 0 is reachable only when no control died; C stays below 1
            if (estimate)
                for (Eigen::Index g = 0; g < G; ++g)
                    next[p + g] = std::clamp(next[p + g], all_alive[g] ? 0.0 : 1e-300, 1.0 - 1e-12);
            ns = evaluate(pr, next);
            if (std::isfinite(ns.loglik) && ns.loglik >= s.loglik - 1e-12 * std::abs(s.loglik)) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            // no direction uphill: the gradient is zero to rounding
            converged = std::all_of(free.begin(), free.end(), [&](Eigen::Index j) {
                return std::abs(s.gradient[j]) < 1e-8 * (1.0 + std::abs(s.loglik));
            });
            break;
        }
        const double moved =
            ((next - theta).array().abs() / (1.0 + theta.array().abs())).maxCoeff();
        theta = std::move(next);
        s = std::move(ns);
        converged = t == 1.0 && moved < kStepTol;
    }
    if (!converged)
        throw EngineError(
            "the model with natural mortality did not converge; the doses may not show a clear "
            "rise of mortality above that of the controls");
    return iterations;
}

}  // namespace

NaturalModelFit fit_natural_model(const NaturalRows& rows, const std::vector<std::string>& columns,
                                  Link link) {
    const ControlTotals controls = checked_controls(rows);
    const bool estimate = std::any_of(rows.controls.begin(), rows.controls.end(),
                                      [](const NaturalControls& c) { return !c.fixed; });
    const Problem pr{rows, link, estimate};
    const Eigen::Index p = pr.p(), G = pr.groups();
    Eigen::VectorXd theta = start_values(pr);
    State s = evaluate(pr, theta);
    if (!std::isfinite(s.loglik))
        throw EngineError("the model with natural mortality cannot be evaluated at its start");
    const int iterations = maximize(pr, controls.all_alive, theta, s);

    NaturalModelFit out;
    const std::vector<Eigen::Index> free = free_parameters(pr, theta, s);
    out.covariance = inverse_information(s, free);
    for (Eigen::Index g = 0; g < G; ++g) {
        out.C.push_back(theta[p + g]);
        const bool zero = estimate && theta[p + g] == 0.0 && s.gradient[p + g] <= 0.0;
        out.at_zero.push_back(zero);
        out.se_C.push_back(estimate && !zero ? std::sqrt(out.covariance(p + g, p + g)) : kNaN);
    }

    GlmFit& fit = out.fit;
    fit.columns = columns;
    fit.coefficients = theta.head(p);
    fit.covariance = out.covariance.topLeftCorner(p, p);
    fit.std_errors = fit.covariance.diagonal().cwiseSqrt();
    goodness_of_fit(pr, theta, fit);
    fit.rank = static_cast<int>(free.size());
    fit.df_resid =
        rows.w.sum() + (estimate ? controls.subjects : 0.0) - static_cast<double>(free.size());
    fit.iterations = iterations;
    return out;
}

NaturalMortalityFit fit_natural_mortality(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                                          const std::vector<std::string>& columns,
                                          const Eigen::VectorXd& w, const NaturalControls& controls,
                                          Link link) {
    NaturalRows rows;
    rows.y = y;
    rows.w = w;
    rows.X = row_lists(X);
    rows.group.assign(static_cast<std::size_t>(X.rows()), 0);
    rows.controls.push_back(controls);
    NaturalModelFit m = fit_natural_model(rows, columns, link);
    NaturalMortalityFit out;
    out.fit = std::move(m.fit);
    out.C = m.C[0];
    out.se_C = m.se_C[0];
    out.at_zero = m.at_zero[0];
    out.covariance = std::move(m.covariance);
    return out;
}

NaturalMortalityFit fit_natural_mortality(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                                          const std::vector<std::string>& columns,
                                          const Eigen::VectorXd& w,
                                          const std::vector<double>& control_dead,
                                          const std::vector<double>& control_n, Link link) {
    return fit_natural_mortality(y, X, columns, w, NaturalControls{control_dead, control_n, false},
                                 link);
}

}  // namespace tovarin
