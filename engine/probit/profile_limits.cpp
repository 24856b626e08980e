#include "engine/probit/profile_limits.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/probit/profile_side.h"

namespace tovarin {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Beyond this distance from the estimate in log10 dose a side is unbounded.
constexpr double kFar = 12.0;

struct Point {
    double ll = -kInf;
    double gb = 0, gC = 0;             // gradient in b and C
    double ibb = 0, ibC = 0, iCC = 0;  // expected information
};

Point evaluate(const ProfileData& d, double q, double theta, double b, double C, bool with_C) {
    Point pt;
    pt.ll = 0;
    for (std::size_t i = 0; i < d.x.size(); ++i) {
        const double u = d.x[i] - theta, eta = q + b * u;
        const double F = d.link.cdf(eta), G = d.link.upper(eta), f = d.link.density(eta);
        const double P = C + (1.0 - C) * F, Q = (1.0 - C) * G;
        const double y = d.dead[i], n = d.n[i];
        if ((y > 0 && !(P > 0)) || (y < n && !(Q > 0))) {
            pt.ll = -kInf;
            return pt;
        }
        if (y > 0) pt.ll += y * std::log(P);
        if (y < n) pt.ll += (n - y) * std::log(Q);
        if (!(P > 0 && Q > 0)) continue;
        const double r = (y - n * P) / (P * Q);  // d l / d P
        const double a = (1.0 - C) * f;          // d P / d eta
        pt.gb += r * a * u;
        pt.ibb += n * a * a * u * u / (P * Q);
        if (with_C) {
            pt.gC += r * G;
            pt.ibC += n * a * u * G / (P * Q);
            pt.iCC += n * G * G / (P * Q);
        }
    }
    if (with_C && d.control_n > 0) {
        const double cd = d.control_dead, cs = d.control_n - d.control_dead;
        if ((cd > 0 && !(C > 0)) || (cs > 0 && !(C < 1))) {
            pt.ll = -kInf;
            return pt;
        }
        if (cd > 0) pt.ll += cd * std::log(C);
        if (cs > 0) pt.ll += cs * std::log1p(-C);
        pt.gC += (C > 0 ? cd / C : 0.0) - cs / (1.0 - C);
        pt.iCC += C > 0 && C < 1 ? d.control_n / (C * (1.0 - C)) : 0.0;
    }
    return pt;
}

}  // namespace

ProfileData profile_rows(const DoseTable& cleaned, const std::vector<std::size_t>& rows,
                         Link link) {
    ProfileData d;
    d.link = link;
    const Column& x = *cleaned.column("log10dose");
    const Column& n = *cleaned.column("n");
    const Column& dead = *cleaned.column("dead");
    for (const std::size_t k : rows) {
        d.x.push_back(x.reals[k]);
        d.n.push_back(n.reals[k]);
        d.dead.push_back(dead.reals[k]);
    }
    return d;
}

double profile_loglik(const ProfileData& d, double p, double theta, double& b, double& C) {
    const double q = d.link.quantile(p);
    const bool with_C = d.natural == ProfileData::Natural::Estimated;
    if (d.natural == ProfileData::Natural::Fixed) C = d.C;
    if (!with_C && d.natural == ProfileData::Natural::None) C = 0;
    Point pt = evaluate(d, q, theta, b, C, with_C);
    if (!std::isfinite(pt.ll)) {
        // a slope of 0 gives every row the same P, finite unless it is 0 or 1
        b = 0;
        pt = evaluate(d, q, theta, b, C, with_C);
    }
    for (int iter = 0; iter < 200; ++iter) {
        // Fisher scoring; C held at the bound 0 while the likelihood falls from it
        const bool free_C = with_C && !(C <= 0 && pt.gC <= 0);
        double db, dC = 0;
        if (free_C) {
            const double det = pt.ibb * pt.iCC - pt.ibC * pt.ibC;
            if (!(det > 0)) break;
            db = (pt.iCC * pt.gb - pt.ibC * pt.gC) / det;
            dC = (pt.ibb * pt.gC - pt.ibC * pt.gb) / det;
        } else {
            if (!(pt.ibb > 0)) break;
            db = pt.gb / pt.ibb;
        }
        double step = 1.0;
        bool moved = false;
        for (int half = 0; half < 60; ++half, step *= 0.5) {
            const double nb = b + step * db;
            const double nC = free_C ? std::clamp(C + step * dC, 0.0, 1.0 - 1e-12) : C;
            const Point np = evaluate(d, q, theta, nb, nC, with_C);
            if (std::isfinite(np.ll) && np.ll >= pt.ll - 1e-13 * std::abs(pt.ll)) {
                moved = np.ll > pt.ll;
                const double change = std::abs(nb - b) + std::abs(nC - C);
                b = nb;
                C = nC;
                pt = np;
                if (change <= 1e-12 * (1.0 + std::abs(b))) return pt.ll;
                break;
            }
        }
        if (!moved && step < 1e-15) break;
    }
    return pt.ll;
}

namespace {

// The log-likelihood with replicate intercepts at theta, maximised by Fisher scoring over
// par = (b, g_1 .. g_k, C when estimated); `par` starts the search and holds the maximiser.
double replicate_loglik(const ProfileData& d, double q, double theta, Eigen::VectorXd& par) {
    const int k = static_cast<int>(d.rep_start.size());
    const bool with_C = d.natural == ProfileData::Natural::Estimated;
    const int np = k + 1 + (with_C ? 1 : 0), ic = k + 1;
    const double fixed_C = d.natural == ProfileData::Natural::Fixed ? d.C : 0.0;
    Eigen::VectorXd grad(np);
    Eigen::MatrixXd info(np, np);
    // the log-likelihood at `at`, its gradient and expected information in grad and info
    auto evaluate = [&](const Eigen::VectorXd& at) {
        grad.setZero();
        info.setZero();
        const double b = at[0], C = with_C ? at[ic] : fixed_C;
        double ll = 0;
        for (std::size_t i = 0; i < d.x.size(); ++i) {
            const int r = d.rep[i];
            const double u = d.x[i] - theta, eta = q + b * u + (r > 0 ? at[r] : 0.0);
            const double F = d.link.cdf(eta), G = d.link.upper(eta), f = d.link.density(eta);
            const double P = C + (1.0 - C) * F, Q = (1.0 - C) * G;
            const double y = d.dead[i], n = d.n[i];
            if ((y > 0 && !(P > 0)) || (y < n && !(Q > 0))) return -kInf;
            if (y > 0) ll += y * std::log(P);
            if (y < n) ll += (n - y) * std::log(Q);
            if (!(P > 0 && Q > 0)) continue;
            const double res = (y - n * P) / (P * Q), w = n / (P * Q), a = (1.0 - C) * f;
            // dP / d par has at most three entries: b, the row's intercept and C
            int at_k[3] = {0, r > 0 ? r : -1, with_C ? ic : -1};
            const double dp[3] = {a * u, a, G};
            for (int s = 0; s < 3; ++s) {
                if (at_k[s] < 0) continue;
                grad[at_k[s]] += res * dp[s];
                for (int t = 0; t < 3; ++t)
                    if (at_k[t] >= 0) info(at_k[s], at_k[t]) += w * dp[s] * dp[t];
            }
        }
        if (with_C && d.control_n > 0) {
            const double cd = d.control_dead, cs = d.control_n - d.control_dead;
            if ((cd > 0 && !(C > 0)) || (cs > 0 && !(C < 1))) return -kInf;
            if (cd > 0) ll += cd * std::log(C);
            if (cs > 0) ll += cs * std::log1p(-C);
            grad[ic] += (C > 0 ? cd / C : 0.0) - cs / (1.0 - C);
            info(ic, ic) += C > 0 && C < 1 ? d.control_n / (C * (1.0 - C)) : 0.0;
        }
        return ll;
    };
    double ll = evaluate(par);
    if (!std::isfinite(ll)) {
        // a slope of 0 and no intercepts give every row the same P
        par.head(k + 1).setZero();
        ll = evaluate(par);
    }
    for (int iter = 0; iter < 200 && std::isfinite(ll); ++iter) {
        // C held at the bound 0 while the likelihood falls from it
        const bool free_C = with_C && !(par[ic] <= 0 && grad[ic] <= 0);
        const int m = free_C ? np : k + 1;
        const Eigen::LDLT<Eigen::MatrixXd> solve(info.topLeftCorner(m, m));
        if (solve.info() != Eigen::Success || !solve.isPositive()) break;
        Eigen::VectorXd step_dir = Eigen::VectorXd::Zero(np);
        step_dir.head(m) = solve.solve(grad.head(m));
        if (!step_dir.allFinite()) break;
        double step = 1.0;
        bool moved = false, accepted = false;
        for (int half = 0; half < 60; ++half, step *= 0.5) {
            Eigen::VectorXd next = par + step * step_dir;
            if (with_C) next[ic] = std::clamp(next[ic], 0.0, 1.0 - 1e-12);
            const Eigen::VectorXd g_at = grad;
            const Eigen::MatrixXd i_at = info;
            const double nl = evaluate(next);
            if (std::isfinite(nl) && nl >= ll - 1e-13 * std::abs(ll)) {
                moved = nl > ll;
                const double change = (next - par).cwiseAbs().sum();
                par = next;
                ll = nl;
                accepted = true;
                if (change <= 1e-12 * (1.0 + std::abs(par[0]))) return ll;
                break;
            }
            grad = g_at;
            info = i_at;
        }
        if (!accepted || (!moved && step < 1e-15)) break;
    }
    return ll;
}

}  // namespace

std::pair<double, double> profile_limits(const ProfileData& d, double p, double theta_hat,
                                         double b_hat, double critical, double scale) {
    if (!std::isfinite(theta_hat) || !std::isfinite(b_hat)) return {kNaN, kNaN};
    const double target = critical * critical * scale;
    if (!d.rep_start.empty()) {
        const int k = static_cast<int>(d.rep_start.size());
        const bool with_C = d.natural == ProfileData::Natural::Estimated;
        Eigen::VectorXd start(k + 1 + (with_C ? 1 : 0));
        start[0] = b_hat;
        for (int j = 0; j < k; ++j) start[1 + j] = d.rep_start[j];
        if (with_C) start[k + 1] = d.C;
        const double q = d.link.quantile(p);
        const double top = replicate_loglik(d, q, theta_hat, start);
        if (!std::isfinite(top)) return {kNaN, kNaN};
        auto side = [&](double sign) {
            Eigen::VectorXd par = start;
            return profile_side(theta_hat, sign, kFar, [&](double theta) {
                return 2.0 * (top - replicate_loglik(d, q, theta, par)) - target;
            });
        };
        return {side(-1.0), side(1.0)};
    }
    double b0 = b_hat, C0 = d.C;
    const double top = profile_loglik(d, p, theta_hat, b0, C0);
    if (!std::isfinite(top)) return {kNaN, kNaN};
    // the profile deviance above its target at theta, from a start carried along the search
    auto side = [&](double sign) {
        double b = b0, C = C0;
        return profile_side(theta_hat, sign, kFar, [&](double theta) {
            return 2.0 * (top - profile_loglik(d, p, theta, b, C)) - target;
        });
    };
    return {side(-1.0), side(1.0)};
}

}  // namespace tovarin
