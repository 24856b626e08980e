#include "engine/glm/glm.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/glm/alike_rows.h"
#include "engine/glm/design_sums.h"
#include "engine/glm/engine_error.h"
#include "engine/glm/glm_chunked.h"
#include "engine/glm/glm_solve.h"
#include "engine/glm/glm_sparse.h"
#include "engine/glm/link_kernels.h"

namespace tovarin {

namespace {

constexpr int kMaxIterations = 100;
constexpr int kMaxHalvings = 30;
// Converged when the deviance and the coefficients both stop moving.
constexpr double kDevianceTol = 1e-10;
constexpr double kCoefTol = 1e-7;
// Rows are accumulated into X'WX in blocks of this many.
constexpr Eigen::Index kBlockRows = 4096;
// Designs up to this many columns are accumulated by column dot products over chunks of rows;
// wider ones whose entries are mostly zero are held as lists of their non-zero entries.
constexpr int kSmallDesign = glm::kRowListMinCols;

// The failure when no finite estimate exists; `line` names the model ("probit").
std::string separation_message(const char* line) {
    return std::string(
               "the maximum likelihood estimate does not exist: mortality separates completely "
               "by dose (every group 0% below some dose and 100% above, with at most the groups "
               "at the boundary dose in between), so the ") +
           line +
           " line would have to be infinitely steep; doses with partial mortality are needed";
}

using link_kernels::Information;
using link_kernels::residual;
using link_kernels::Working;
using LinkValues = link_kernels::Values;

// Link values of every row at one linear predictor, computed once and shared by the deviance
// and the next Newton step.
struct Links {
    Eigen::VectorXd mu, muc, dens;
    LinkValues operator[](Eigen::Index i) const { return {mu[i], muc[i], dens[i]}; }
};

template <class L>
void evaluate(const Eigen::VectorXd& eta, Links& out) {
    const Eigen::Index n = eta.size();
    out.mu.resize(n);
    out.muc.resize(n);
    out.dens.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const LinkValues l = L::at(eta[i]);
        out.mu[i] = l.mu;
        out.muc[i] = l.muc;
        out.dens[i] = l.dens;
    }
}

double deviance_at(const Eigen::VectorXd& y, const Eigen::VectorXd& w, const Links& links) {
    double dev = 0;
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        if (w[i] == 0) continue;
        double term = 0;
        if (y[i] > 0) term += y[i] * std::log(y[i] / links.mu[i]);
        if (y[i] < 1) term += (1.0 - y[i]) * std::log((1.0 - y[i]) / links.muc[i]);
        dev += 2.0 * w[i] * term;
    }
    return dev;
}

// Information X'WX and the right-hand side X'(W eta + score), row block by row block so no
// n x n or extra n x p matrix is formed.
template <class L>
void accumulate(const Eigen::VectorXd& y, const Eigen::MatrixXd& X, const Eigen::VectorXd& w,
                const Eigen::VectorXd& eta, const Links& links, Information kind,
                Eigen::MatrixXd& info, Eigen::VectorXd& rhs) {
    const Eigen::Index n = X.rows(), p = X.cols();
    info.setZero(p, p);
    rhs.setZero(p);
    Eigen::MatrixXd B(std::min(kBlockRows, n), p);
    Eigen::VectorXd r(B.rows());
    for (Eigen::Index start = 0; start < n; start += kBlockRows) {
        const Eigen::Index m = std::min(kBlockRows, n - start);
        for (Eigen::Index k = 0; k < m; ++k) {
            const Eigen::Index i = start + k;
            const Working v = L::working(y[i], w[i], eta[i], links[i], kind);
            const double sw = std::sqrt(v.W);
            B.row(k) = sw * X.row(i);
            r[k] = sw > 0 ? v.t / sw : 0.0;
        }
        auto Bm = B.topRows(m);
        info.selfadjointView<Eigen::Lower>().rankUpdate(Bm.transpose());
        rhs.noalias() += Bm.transpose() * r.head(m);
    }
    info.triangularView<Eigen::StrictlyUpper>() = info.transpose();
}

// W and t of every row.
template <class L>
void working_values(const Eigen::VectorXd& y, const Eigen::VectorXd& w, const Eigen::VectorXd& eta,
                    const Links& links, Information kind, Eigen::VectorXd& W, Eigen::VectorXd& t) {
    const Eigen::Index n = y.size();
    W.resize(n);
    t.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Working v = L::working(y[i], w[i], eta[i], links[i], kind);
        W[i] = v.W;
        t[i] = v.t;
    }
}

// The design and the Newton steps of one fit: each step solves the weighted least-squares
// equations of the observed information (the log-likelihood is concave for every link, so that is
// never indefinite, and it converges in fewer steps than the expected information of Fisher
// scoring); the covariance is the inverse of the expected information. A design of mostly
// zeros is read through its lists of non-zero entries and its information factorised as a
// sparse matrix while that is clearly of full rank; everything else, rank-deficient designs
// included, takes the dense sums and the dense solvers.
template <class L>
class NewtonSteps {
  public:
    NewtonSteps(const Eigen::VectorXd& y, const Eigen::MatrixXd& X, const Eigen::VectorXd& w)
        : y_(y), w_(w), X_(&X), owned_rows_(glm::sparse_rows_of(X, kSmallDesign)) {
        if (owned_rows_) rows_ = &*owned_rows_;
        if (rows_) sparse_.emplace(*rows_);
    }
    NewtonSteps(const Eigen::VectorXd& y, const glm::SparseRows& rows, const Eigen::VectorXd& w)
        : y_(y), w_(w), rows_(&rows) {
        sparse_.emplace(rows);
    }

    Eigen::Index cols() const { return X_ ? X_->cols() : rows_->cols; }

    // The iterate at one set of coefficients: its linear predictor, link values and deviance.
    struct Point {
        Eigen::VectorXd beta, eta;
        Links links;
        double dev = 0;
    };

    // The start: every group's observed proportion, pulled half a subject towards 1/2.
    Point start() const {
        Point p;
        p.eta.resize(y_.size());
        for (Eigen::Index i = 0; i < y_.size(); ++i)
            p.eta[i] = L::start((w_[i] * y_[i] + 0.5) / (w_[i] + 1.0));
        evaluate<L>(p.eta, p.links);
        return p;
    }
    Point at(const Eigen::VectorXd& beta) const {
        Point p;
        p.beta = beta;
        linear_predictor(beta, p.eta);
        evaluate<L>(p.eta, p.links);
        p.dev = deviance_at(y_, w_, p.links);
        return p;
    }
    Eigen::VectorXd next(const Point& p) { return next(p.eta, p.links); }

    // Covariance, rank, Pearson chi-square and log-likelihood at the final point.
    void finish(const Point& p, GlmFit& fit) {
        covariance(p.eta, p.links, fit);
        double pearson = 0, loglik = 0;
        for (Eigen::Index i = 0; i < y_.size(); ++i) {
            if (w_[i] == 0) continue;
            double row_pearson, row_loglik;
            glm::fit_shares(y_[i], w_[i], p.links[i], row_pearson, row_loglik);
            pearson += row_pearson;
            loglik += row_loglik;
        }
        fit.pearson_chi2 = pearson;
        fit.loglik = loglik;
    }

    // eta = X beta
    void linear_predictor(const Eigen::VectorXd& beta, Eigen::VectorXd& eta) const {
        if (rows_) {
            glm::multiply(*rows_, beta, eta);
        } else {
            eta.noalias() = *X_ * beta;
        }
    }

    // The coefficients of the Newton step from eta.
    Eigen::VectorXd next(const Eigen::VectorXd& eta, const Links& links) {
        if (sparse_) {
            working_values<L>(y_, w_, eta, links, Information::Observed, W_, t_);
            sparse_->accumulate(W_, t_, rhs_);
            if (sparse_regular_ && sparse_->factorize()) return sparse_->solve(rhs_);
            // not clearly of full rank: the dense least-norm solution from here on
            sparse_regular_ = false;
            return solver_.solve(sparse_->dense(), rhs_);
        }
        accumulate<L>(y_, *X_, w_, eta, links, Information::Observed, info_, rhs_);
        return solver_.solve(info_, rhs_);
    }

    // Covariance (the inverse, or pseudo-inverse, of the information at eta) and rank. A
    // design handed over as its row lists keeps the covariance as its factor, unless the
    // elimination tree is so deep that single entries would cost as much as the whole matrix.
    void covariance(const Eigen::VectorXd& eta, const Links& links, GlmFit& fit) {
        if (sparse_) {
            working_values<L>(y_, w_, eta, links, Information::Expected, W_, t_);
            sparse_->accumulate(W_, t_, rhs_);
            if (sparse_->factorize()) {
                auto factor = sparse_->inverse();
                if (!X_ && factor->tree_height() <= kMaxFactorHeight) {
                    fit.covariance_factor = std::move(factor);
                } else {
                    fit.covariance = factor->dense();
                }
                fit.rank = static_cast<int>(cols());
                return;
            }
            info_ = sparse_->dense();
        } else {
            accumulate<L>(y_, *X_, w_, eta, links, Information::Expected, info_, rhs_);
        }
        glm::PseudoInverse pinv = glm::pseudo_inverse(info_);
        fit.covariance = std::move(pinv.inverse);
        fit.rank = pinv.rank;
    }

  private:
    static constexpr int kMaxFactorHeight = 64;
    const Eigen::VectorXd& y_;
    const Eigen::VectorXd& w_;
    const Eigen::MatrixXd* X_ = nullptr;  // the dense design, when given as one
    std::optional<glm::SparseRows> owned_rows_;
    const glm::SparseRows* rows_ = nullptr;
    std::optional<glm::SparseInformation> sparse_;  // reads *rows_
    bool sparse_regular_ = true;
    glm::StepSolver solver_;
    Eigen::MatrixXd info_;
    Eigen::VectorXd rhs_, W_, t_;
};

// Every entry finite: x * 0 is 0 for a finite x and NaN otherwise, and one NaN makes the sum NaN
// (a vectorised sum, unlike the entry-by-entry test).
template <typename Derived>
bool all_finite(const Eigen::DenseBase<Derived>& m) {
    return std::isfinite((m.derived().array() * 0.0).sum());
}

// `design_finite` says whether every entry of the design is a finite number.
void check_input(const Eigen::VectorXd& y, Eigen::Index rows, Eigen::Index cols, bool design_finite,
                 const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    if (y.size() != rows || w.size() != rows || static_cast<std::size_t>(cols) != columns.size())
        throw EngineError(
            "The model input is inconsistent: response, weights and design rows "
            "differ in number");
    if (rows == 0) throw EngineError("The model has no observations to fit");
    if (cols == 0) throw EngineError("The model has no design columns");
    if (!all_finite(y) || !all_finite(w) || !design_finite)
        throw EngineError(GLM_NONFINITE_MESSAGE);
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        if (w[i] < 0) throw EngineError("The model weights (n) must not be negative");
        if (y[i] < 0 || y[i] > 1)
            throw EngineError("The proportions dead / n must lie between 0 and 1");
    }
}

// After a run that did not converge: do the iterates drift along a direction that pushes every
// 0% group down and every 100% group up while leaving the partial groups in place? That is
// the signature of (quasi-)complete separation, for which no finite estimate exists.
template <class Steps>
bool drifts_to_separation(const Eigen::VectorXd& y, const Steps& steps, const Eigen::VectorXd& w,
                          const Eigen::VectorXd& drift) {
    Eigen::VectorXd u;
    steps.linear_predictor(drift, u);
    double umax = 0;
    for (Eigen::Index i = 0; i < u.size(); ++i)
        if (w[i] > 0) umax = std::max(umax, std::abs(u[i]));
    if (!(umax > 0) || !std::isfinite(umax)) return false;
    const double tol = 1e-3 * umax;
    for (Eigen::Index i = 0; i < u.size(); ++i) {
        if (w[i] == 0) continue;
        if (y[i] == 1.0) {
            if (u[i] < -tol) return false;
        } else if (y[i] == 0.0) {
            if (u[i] > tol) return false;
        } else if (std::abs(u[i]) > tol) {
            return false;
        }
    }
    return true;
}

}  // namespace

int GlmFit::index_of(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<int>(i);
    return -1;
}

double GlmFit::coef(const std::string& name) const {
    const int i = index_of(name);
    if (i < 0 || i >= coefficients.size())
        throw EngineError("The model has no coefficient '" + name + "'");
    return coefficients[i];
}

namespace {

// The sum of the weights, in row order.
double subjects(const Eigen::VectorXd& w) {
    double sum = 0;
    for (Eigen::Index i = 0; i < w.size(); ++i) sum += w[i];
    return sum;
}

// The Newton iterations of one fit and the quantities of its result, over the design as
// `Steps` reads it.
template <class L, class Steps>
GlmFit fit_with(Steps& steps, const Eigen::VectorXd& y, const std::vector<std::string>& columns,
                const Eigen::VectorXd& w) {
    using Point = typename Steps::Point;
    const Eigen::Index p = steps.cols();

    Eigen::VectorXd beta = Eigen::VectorXd::Zero(p);
    Eigen::VectorXd drift_origin = beta, first_beta = beta;
    // of the start values, the deviance is never compared: the first step is always taken
    Point point = steps.start();
    double dev = 0;
    bool have_beta = false, converged = false;
    double last_step = std::numeric_limits<double>::infinity();
    int last_halvings = 0;
    int iter = 0;
    for (iter = 1; iter <= kMaxIterations && !converged; ++iter) {
        Eigen::VectorXd beta_new = steps.next(point);
        Point point_new = steps.at(beta_new);
        double dev_new = point_new.dev;
        int halvings = 0;
        if (have_beta) {
            // halve the step while the deviance rises
            const double slack = 1e-10 * (std::abs(dev) + 0.1);
            Eigen::VectorXd full_step;
            while ((!std::isfinite(dev_new) || dev_new > dev + slack) && halvings < kMaxHalvings) {
                if (halvings == 0) full_step = beta_new - beta;
                beta_new = 0.5 * (beta_new + beta);
                point_new = steps.at(beta_new);
                dev_new = point_new.dev;
                ++halvings;
            }
            if (!std::isfinite(dev_new) || dev_new > dev + slack) {
                // No step lowers the deviance. At an optimum that is as good as the arithmetic
                // allows; but when the full step heads where the groups separate, the deviance
                // is only flat (near 0) on the way to an infinitely steep line.
                if (drifts_to_separation(y, steps, w, full_step))
                    throw EngineError(separation_message(L::kFitName));
                converged = true;
                break;
            }
        } else if (!std::isfinite(dev_new)) {
            throw EngineError(std::string("the ") + L::kFitName +
                              " fit broke down at its first step (the deviance is not finite)");
        }
        const double dev_change = std::abs(dev_new - dev) / (std::abs(dev_new) + 0.1);
        const double step = have_beta ? (beta_new - beta).lpNorm<Eigen::Infinity>()
                                      : std::numeric_limits<double>::infinity();
        const double scale = 1.0 + beta_new.lpNorm<Eigen::Infinity>();
        if (iter == 1) first_beta = beta_new;
        if (iter == kMaxIterations - 10) drift_origin = beta_new;
        // Converged when the deviance and the coefficients both stop moving: by the step just
        // taken, or by what is still to come, foreseen from the rate the last two full steps
        // shrank at (the rest of a sequence shrinking at least that fast). Newton steps shrink
        // quadratically, so the foresight saves the last step, which would only confirm. A step
        // shortened by halving is small without saying anything about convergence.
        const double rate = std::isfinite(last_step) ? step / last_step : 1.0;
        const bool foresee = halvings == 0 && last_halvings == 0 && rate < 0.5;
        const double rest = foresee ? rate / (1.0 - rate) : 1.0;
        converged = halvings == 0 && std::min(dev_change, dev_change * rest) < kDevianceTol &&
                    std::min(step, step * rest) <= kCoefTol * scale;
        last_step = step;
        last_halvings = halvings;
        beta = std::move(beta_new);
        point = std::move(point_new);
        dev = dev_new;
        have_beta = true;
    }
    if (!converged) {
        // the iterates drift along the separating direction, at the end or over the whole run
        // (Newton steps can reach the deviance's rounding floor early and then only wander)
        if (drifts_to_separation(y, steps, w, beta - drift_origin) ||
            drifts_to_separation(y, steps, w, beta - first_beta))
            throw EngineError(separation_message(L::kFitName));
        throw EngineError(std::string("the ") + L::kFitName + " fit did not converge within " +
                          std::to_string(kMaxIterations) +
                          " iterations; the data do not determine a dose-mortality line");
    }

    GlmFit fit;
    fit.columns = columns;
    fit.coefficients = beta;
    fit.iterations = iter - 1;
    steps.finish(point, fit);
    const Eigen::VectorXd variances =
        fit.covariance_factor ? fit.covariance_factor->diagonal() : fit.covariance.diagonal();
    fit.std_errors = variances.cwiseMax(0.0).cwiseSqrt();
    fit.deviance = std::max(dev, 0.0);  // an exact fit can land a rounding error below 0
    fit.df_resid = subjects(w) - fit.rank;
    return fit;
}

// A design of few columns is read a chunk of rows at a time; wider ones and row lists through
// their stored linear predictor and link values.
template <class L>
GlmFit fit_with(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    if (X.cols() <= kSmallDesign) {
        const glm::DesignSums sums = glm::sum_by_design_row(y, X, w);
        if (!sums.merged) {
            glm::ChunkedSteps<L> steps(y, X, w);
            return fit_with<L>(steps, y, columns, w);
        }
        // the fit on the sums per design row, the rows' own statistics from the rows
        glm::ChunkedSteps<L> steps(sums.y, sums.X, sums.w, sums.deviance_offset);
        // the first step from the rows' own start values, so that every step is the rows' one
        steps.start_from(glm::ChunkedSteps<L>(y, X, w).start());
        GlmFit fit = fit_with<L>(steps, sums.y, columns, sums.w);
        glm::row_statistics<L>(y, X, w, fit.coefficients, fit);
        fit.df_resid = subjects(w) - fit.rank;
        return fit;
    }
    NewtonSteps<L> steps(y, X, w);
    return fit_with<L>(steps, y, columns, w);
}

// Rows kept once per kind: each kind weighs its rows' subjects together, and the start is
// taken from one row's counts, so every step is that of the rows.
template <class L>
GlmFit fit_alike(const glm::AlikeRows& a, const std::vector<std::string>& columns) {
    const Eigen::VectorXd w = a.w.cwiseProduct(a.count);
    const glm::DesignSums sums = glm::sum_by_design_row(a.y, a.X, w);
    glm::ChunkedSteps<L> kinds(a.y, a.X, w);
    kinds.start_with_subjects(a.w);
    if (!sums.merged) return fit_with<L>(kinds, a.y, columns, w);
    glm::ChunkedSteps<L> steps(sums.y, sums.X, sums.w, sums.deviance_offset);
    steps.start_from(kinds.start());
    GlmFit fit = fit_with<L>(steps, sums.y, columns, sums.w);
    glm::row_statistics<L>(a.y, a.X, w, fit.coefficients, fit);
    fit.df_resid = subjects(w) - fit.rank;
    return fit;
}

template <class L>
GlmFit fit_with(const Eigen::VectorXd& y, const glm::SparseRows& X,
                const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    NewtonSteps<L> steps(y, X, w);
    return fit_with<L>(steps, y, columns, w);
}

// The input checks of either form of design.
void check_design(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                  const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    check_input(y, X.rows(), X.cols(), all_finite(X), columns, w);
}

void check_design(const Eigen::VectorXd& y, const glm::SparseRows& X,
                  const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    const Eigen::Map<const Eigen::VectorXd> values(X.val.data(),
                                                   static_cast<Eigen::Index>(X.val.size()));
    check_input(y, X.rows(), X.cols, all_finite(values), columns, w);
}

template <class Design>
GlmFit fit_linked(const Eigen::VectorXd& y, const Design& X,
                  const std::vector<std::string>& columns, const Eigen::VectorXd& w, Link link) {
    check_design(y, X, columns, w);
    return link_kernels::with_kernel(static_cast<std::size_t>(link.kind()), [&](auto kernel) {
        return fit_with<decltype(kernel)>(y, X, columns, w);
    });
}

}  // namespace

GlmFit fit_binomial_glm(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                        const std::vector<std::string>& columns, const Eigen::VectorXd& w,
                        Link link) {
    return fit_linked(y, X, columns, w, link);
}

GlmFit fit_binomial_glm(const Eigen::VectorXd& y, const glm::SparseRows& X,
                        const std::vector<std::string>& columns, const Eigen::VectorXd& w,
                        Link link) {
    return fit_linked(y, X, columns, w, link);
}

GlmFit fit_probit_glm(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                      const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    return fit_linked(y, X, columns, w, Link());
}

GlmFit fit_binomial_glm(const glm::AlikeRows& rows, const std::vector<std::string>& columns,
                        Link link) {
    check_design(rows.y, rows.X, columns, rows.w);
    return link_kernels::with_kernel(static_cast<std::size_t>(link.kind()), [&](auto kernel) {
        return fit_alike<decltype(kernel)>(rows, columns);
    });
}

GlmFit fit_probit_glm(const Eigen::VectorXd& y, const glm::SparseRows& X,
                      const std::vector<std::string>& columns, const Eigen::VectorXd& w) {
    return fit_linked(y, X, columns, w, Link());
}

double GlmFit::cov(int i, int j) const {
    return covariance_factor ? (*covariance_factor)(i, j) : covariance(i, j);
}

Eigen::MatrixXd GlmFit::covariance_block(const std::vector<int>& cols) const {
    if (covariance_factor) return covariance_factor->block(cols);
    const auto m = static_cast<Eigen::Index>(cols.size());
    Eigen::MatrixXd out(m, m);
    for (Eigen::Index r = 0; r < m; ++r)
        for (Eigen::Index c = 0; c < m; ++c) out(r, c) = covariance(cols[r], cols[c]);
    return out;
}

Eigen::Index GlmFit::covariance_factor_size() const {
    return covariance_factor ? covariance_factor->size() : 0;
}

Eigen::MatrixXd GlmFit::covariance_matrix() const {
    return covariance_factor ? covariance_factor->dense() : covariance;
}

}  // namespace tovarin
