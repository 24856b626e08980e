#pragma once
// The Newton steps of a fit whose design has few columns, read a chunk of rows at a time: the
// linear predictor, the link values, the deviance and the sums of the information are formed
// per chunk and never held for every row, so a fit of millions of rows needs no memory beyond
// its input. Chunks are summed in row order whatever the number of threads, so every sum is
// the one a single loop over the rows gives.

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/glm/glm.h"
#include "engine/glm/glm_solve.h"
#include "engine/glm/link_kernels.h"
#include "platform/worker_threads.h"

namespace tovarin::glm {

// lnGamma(1 + y) + lnGamma(2 - y) for 0 <= y <= 1 by the reflection formula: Gamma(1 + y)
// Gamma(2 - y) = y (1 - y) pi / sin(pi y), with sin(pi y) taken at the nearer end so it keeps
// its precision there; one log and one sin instead of two log-gammas.
inline double log_gamma_pair(double y) {
    constexpr double kPi = 3.14159265358979323846;
    if (y <= 0 || y >= 1) return 0.0;  // lnGamma(1) = lnGamma(2) = 0
    const double nearer = std::min(y, 1.0 - y);
    return std::log(kPi * y * (1.0 - y) / std::sin(kPi * nearer));
}

// One row's share of the deviance; nothing for a row without weight.
inline double deviance_share(double y, double w, const link_kernels::Values& l) {
    if (w == 0) return 0.0;
    double term = 0;
    if (y > 0) term += y * std::log(y / l.mu);
    if (y < 1) term += (1.0 - y) * std::log((1.0 - y) / l.muc);
    return 2.0 * w * term;
}

// One row's shares of the Pearson chi-square and of the log-likelihood.
inline void fit_shares(double y, double w, const link_kernels::Values& l, double& pearson,
                       double& loglik) {
    pearson = loglik = 0.0;
    if (w == 0) return;
    const double r = link_kernels::residual(y, l);
    pearson = w * r * r / (l.mu * l.muc);
    double term = -log_gamma_pair(y);
    if (y > 0) term += y * std::log(l.mu);
    if (y < 1) term += (1.0 - y) * std::log(l.muc);
    loglik = w * term;
}

template <class L>
class ChunkedSteps {
  public:
    static constexpr Eigen::Index kChunkRows = 256;

    // The iterate at one set of coefficients: its deviance and the sums of the next step.
    struct Point {
        Eigen::VectorXd beta;
        double dev = 0;
        Eigen::MatrixXd info;
        Eigen::VectorXd rhs;
    };

    // `deviance_offset` is added to every deviance: the rows' saturated model against that of
    // the rows given, when those are their sums per design row.
    ChunkedSteps(const Eigen::VectorXd& y, const Eigen::MatrixXd& X, const Eigen::VectorXd& w,
                 double deviance_offset = 0)
        : y_(y), w_(w), X_(X), deviance_offset_(deviance_offset) {}

    Eigen::Index cols() const { return X_.cols(); }

    void linear_predictor(const Eigen::VectorXd& beta, Eigen::VectorXd& eta) const {
        eta.noalias() = X_ * beta;
    }

    // The start: every group's observed proportion, pulled half a subject towards 1/2 (or the
    // start given by start_from).
    Point start() {
        if (given_start_) return *std::exchange(given_start_, std::nullopt);
        Point p;
        pass(nullptr, Pass::Start, p);
        return p;
    }
    // Starts from this point, such as the start of the rows these are the sums of.
    void start_from(Point p) { given_start_ = std::move(p); }
    // The start taken from each row's own subjects, when a row given stands for several alike
    // (its weight their sum): the start's linear predictor is a function of one row's counts.
    void start_with_subjects(const Eigen::VectorXd& row_w) { start_w_ = &row_w; }
    Point at(const Eigen::VectorXd& beta) {
        Point p;
        p.beta = beta;
        pass(&beta, Pass::Step, p);
        return p;
    }
    Eigen::VectorXd next(const Point& p) { return solver_.solve(p.info, p.rhs); }

    // Covariance, rank, Pearson chi-square and log-likelihood at the final point.
    void finish(const Point& p, GlmFit& fit) {
        Point last;
        pass(&p.beta, Pass::Final, last);
        glm::PseudoInverse pinv = glm::pseudo_inverse(last.info);
        fit.covariance = std::move(pinv.inverse);
        fit.rank = pinv.rank;
        fit.pearson_chi2 = pearson_;
        fit.loglik = loglik_;
    }

  private:
    enum class Pass { Start, Step, Final };
    // Chunks of one wave are worked on together, then summed in order.
    static constexpr Eigen::Index kWaveChunks = 4096;
    static constexpr Eigen::Index kTaskChunks = 64;
    // Fits below this many rows stay on the calling thread.
    static constexpr Eigen::Index kThreadRows = 1 << 16;

    void pass(const Eigen::VectorXd* beta, Pass kind, Point& out) {
        const Eigen::Index n = X_.rows(), p = X_.cols();
        const Eigen::Index per_chunk = p + p * (p + 1) / 2;  // rhs, then the lower triangle
        const Eigen::Index chunks = (n + kChunkRows - 1) / kChunkRows;
        const int shares = kind == Pass::Final ? 2 : kind == Pass::Step ? 1 : 0;
        // a fit of one chunk keeps the link values of its last step: the final pass at the
        // same coefficients reads them instead of computing them again
        link_kernels::Values* links = nullptr;
        bool links_known = false;
        if (chunks == 1 && beta) {
            links_.resize(static_cast<std::size_t>(n));
            links = links_.data();
            const bool same_beta =
                links_beta_.size() == beta->size() &&
                std::memcmp(links_beta_.data(), beta->data(),
                            static_cast<std::size_t>(beta->size()) * sizeof(double)) == 0;
            // (before the first step nothing is kept, and a fit has at least one coefficient)
            links_known = kind == Pass::Final && same_beta;
            if (kind == Pass::Step) links_beta_ = *beta;
        }
        out.info.setZero(p, p);
        out.rhs.setZero(p);
        out.dev = 0;
        double pearson = 0, loglik = 0;
        for (Eigen::Index wave = 0; wave < chunks; wave += kWaveChunks) {
            const Eigen::Index wave_chunks = std::min(kWaveChunks, chunks - wave);
            const Eigen::Index first_row = wave * kChunkRows;
            const Eigen::Index wave_rows = std::min(wave_chunks * kChunkRows, n - first_row);
            partial_.resize(static_cast<std::size_t>(wave_chunks * per_chunk));
            share_.resize(static_cast<std::size_t>(wave_rows * shares));
            const Eigen::Index tasks = (wave_chunks + kTaskChunks - 1) / kTaskChunks;
            auto task = [&](std::size_t t) {
                const Eigen::Index from = static_cast<Eigen::Index>(t) * kTaskChunks;
                const Eigen::Index to = std::min(from + kTaskChunks, wave_chunks);
                for (Eigen::Index c = from; c < to; ++c)
                    chunk(beta, kind, wave + c, &partial_[c * per_chunk],
                          share_.data() + (c * kChunkRows) * shares, links, links_known);
            };
            if (n < kThreadRows || worker_threads() <= 1) {
                for (Eigen::Index t = 0; t < tasks; ++t) task(static_cast<std::size_t>(t));
            } else {
                for_each_index(static_cast<std::size_t>(tasks), task);
            }
            // in row order, as one loop over the rows would add them
            for (Eigen::Index c = 0; c < wave_chunks; ++c) {
                const double* part = &partial_[c * per_chunk];
                for (Eigen::Index j = 0; j < p; ++j) out.rhs[j] += part[j];
                Eigen::Index at = p;
                for (Eigen::Index j = 0; j < p; ++j)
                    for (Eigen::Index k = 0; k <= j; ++k) out.info(j, k) += part[at++];
            }
            if (kind == Pass::Step) {
                for (Eigen::Index i = 0; i < wave_rows; ++i) out.dev += share_[i];
            } else if (kind == Pass::Final) {
                for (Eigen::Index i = 0; i < wave_rows; ++i) {
                    pearson += share_[2 * i];
                    loglik += share_[2 * i + 1];
                }
            }
        }
        if (kind == Pass::Step) out.dev += deviance_offset_;
        out.info.template triangularView<Eigen::StrictlyUpper>() = out.info.transpose();
        pearson_ = pearson;
        loglik_ = loglik;
    }

    // One chunk of rows: its link values, its rows' shares and its sums of the information.
    // `links`, when given, holds the chunk's link values (`links_known`) or receives them.
    void chunk(const Eigen::VectorXd* beta, Pass kind, Eigen::Index c, double* part, double* share,
               link_kernels::Values* links, bool links_known) const {
        using link_kernels::Information;
        const Eigen::Index n = X_.rows(), p = X_.cols();
        const Eigen::Index start = c * kChunkRows;
        const Eigen::Index m = std::min(kChunkRows, n - start);
        const Information information =
            kind == Pass::Final ? Information::Expected : Information::Observed;
        double W[kChunkRows], t[kChunkRows], wx[kChunkRows];
        for (Eigen::Index k = 0; k < m; ++k) {
            const Eigen::Index i = start + k;
            double eta;
            if (beta) {
                // the sum in the order of the matrix-vector product over all rows
                eta = 0.0;
                for (Eigen::Index j = 0; j < p; ++j) eta += X_(i, j) * (*beta)[j];
            } else {
                const double rw = start_w_ ? (*start_w_)[i] : w_[i];
                eta = L::start((rw * y_[i] + 0.5) / (rw + 1.0));
            }
            const link_kernels::Values l = links_known ? links[k] : L::at(eta);
            if (links && !links_known) links[k] = l;
            if (kind == Pass::Step) {
                share[k] = deviance_share(y_[i], w_[i], l);
            } else if (kind == Pass::Final) {
                fit_shares(y_[i], w_[i], l, share[2 * k], share[2 * k + 1]);
            }
            const link_kernels::Working v = L::working(y_[i], w_[i], eta, l, information);
            W[k] = v.W;
            t[k] = v.t;
        }
        const Eigen::Map<const Eigen::VectorXd> Wm(W, m), tm(t, m);
        Eigen::Map<Eigen::VectorXd> wxm(wx, m);
        Eigen::Index at = p;
        for (Eigen::Index j = 0; j < p; ++j) {
            const auto xj = X_.col(j).segment(start, m);
            part[j] = xj.dot(tm);
            wxm = xj.cwiseProduct(Wm);
            for (Eigen::Index k = 0; k <= j; ++k) part[at++] = wxm.dot(X_.col(k).segment(start, m));
        }
    }

    const Eigen::VectorXd& y_;
    const Eigen::VectorXd& w_;
    const Eigen::MatrixXd& X_;
    const Eigen::VectorXd* start_w_ = nullptr;
    const double deviance_offset_;
    glm::StepSolver solver_;
    std::vector<double> partial_, share_;
    std::vector<link_kernels::Values> links_;
    Eigen::VectorXd links_beta_;  // the coefficients `links_` were taken at
    std::optional<Point> given_start_;
    double pearson_ = 0, loglik_ = 0;
};

}  // namespace tovarin::glm
