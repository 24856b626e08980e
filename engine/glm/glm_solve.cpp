#include "engine/glm/glm_solve.h"

#include <cmath>

namespace tovarin::glm {

namespace {

// Scale that gives A a unit diagonal; false when a diagonal entry is not positive and finite.
bool unit_diagonal_scale(const Eigen::MatrixXd& A, Eigen::VectorXd& s) {
    const Eigen::Index p = A.rows();
    s.resize(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double d = A(j, j);
        if (!(d > 0) || !std::isfinite(d)) return false;
        s[j] = 1.0 / std::sqrt(d);
    }
    return true;
}

template <typename Matrix>
bool clearly_regular(const Eigen::LDLT<Matrix>& ldlt) {
    return ldlt.info() == Eigen::Success && pivots_clearly_regular(ldlt.vectorD());
}

// Matrices of the per-treatment designs, at most this many columns, live on the stack.
constexpr int kSmall = 8;
using SmallMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kSmall, kSmall>;

// The solution of info * x = b (b with one or p columns) by an LDLT of the equilibrated
// information when that is clearly of full rank; false otherwise.
template <typename Matrix, typename Rhs, typename Out>
bool solve_regular_as(const Eigen::MatrixXd& info, const Rhs& b, Out& x) {
    const Eigen::Index p = info.rows();
    Eigen::Matrix<double, Matrix::RowsAtCompileTime, 1, 0, Matrix::MaxRowsAtCompileTime, 1> s(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double d = info(j, j);
        if (!(d > 0) || !std::isfinite(d)) return false;
        s[j] = 1.0 / std::sqrt(d);
    }
    const Matrix S = s.asDiagonal() * info * s.asDiagonal();
    const Eigen::LDLT<Matrix> ldlt(S);
    if (!clearly_regular(ldlt)) return false;
    x = s.asDiagonal() * ldlt.solve(s.asDiagonal() * b);
    return true;
}

template <typename Rhs, typename Out>
bool solve_regular(const Eigen::MatrixXd& info, const Rhs& b, Out& x) {
    if (info.rows() <= kSmall) return solve_regular_as<SmallMatrix>(info, b, x);
    return solve_regular_as<Eigen::MatrixXd>(info, b, x);
}

}  // namespace

bool pivots_clearly_regular(const Eigen::VectorXd& pivots) {
    if (pivots.size() == 0) return false;
    return pivots.minCoeff() > 1e3 * kRankTol * pivots.cwiseAbs().maxCoeff();
}

// The rank and the null space come from the equilibrated matrix (so column scale does not
// matter); the pseudo-inverse is then (A + c N N')^-1 - N N' / c with N an orthonormal
// null-space basis.
PseudoInverse pseudo_inverse(const Eigen::MatrixXd& A) {
    const Eigen::Index p = A.rows();
    PseudoInverse out;
    if (p == 0) return out;
    Eigen::VectorXd s(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double d = A(j, j);
        s[j] = (d > 0 && std::isfinite(d)) ? 1.0 / std::sqrt(d) : 1.0;
    }
    {
        // the usual case, clearly full rank by the pivots of an LDLT: invert directly
        Eigen::MatrixXd inv;
        if (solve_regular(A, Eigen::MatrixXd::Identity(p, p), inv)) {
            out.inverse = 0.5 * (inv + inv.transpose());
            out.rank = static_cast<int>(p);
            return out;
        }
    }
    const Eigen::MatrixXd S = s.asDiagonal() * A * s.asDiagonal();
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(S);
    const Eigen::VectorXd& ev = eig.eigenvalues();  // ascending
    const double top = ev[p - 1];
    Eigen::Index nulls = 0;
    if (!(top > 0)) {
        nulls = p;
    } else {
        while (nulls < p && ev[nulls] <= kRankTol * top) ++nulls;
    }
    out.rank = static_cast<int>(p - nulls);
    if (nulls == p) {
        out.inverse = Eigen::MatrixXd::Zero(p, p);
        out.null_basis = Eigen::MatrixXd::Identity(p, p);
        return out;
    }
    Eigen::MatrixXd N;
    if (nulls > 0) {
        // null vectors of A are diag(s) times those of S
        Eigen::MatrixXd raw = s.asDiagonal() * eig.eigenvectors().leftCols(nulls);
        if (nulls == 1) {
            N = raw / raw.norm();
        } else {
            Eigen::HouseholderQR<Eigen::MatrixXd> qr(raw);
            N = qr.householderQ() * Eigen::MatrixXd::Identity(p, nulls);
        }
    }
    const double c = A.trace() / static_cast<double>(p);
    Eigen::MatrixXd M = A;
    if (nulls > 0) M.noalias() += c * N * N.transpose();
    // equilibrated Cholesky of the now regular matrix
    Eigen::VectorXd t(p);
    for (Eigen::Index j = 0; j < p; ++j) t[j] = 1.0 / std::sqrt(M(j, j));
    const Eigen::MatrixXd Ms = t.asDiagonal() * M * t.asDiagonal();
    Eigen::LDLT<Eigen::MatrixXd> ldlt(Ms);
    Eigen::MatrixXd inv =
        t.asDiagonal() * ldlt.solve(Eigen::MatrixXd::Identity(p, p)) * t.asDiagonal();
    if (nulls > 0) {
        // remove what rounding left in the null space (an all-zero column gets exactly 0)
        inv -= (N * N.transpose()) / c;
        const Eigen::MatrixXd P = Eigen::MatrixXd::Identity(p, p) - N * N.transpose();
        inv = P * inv * P;
    }
    out.inverse = 0.5 * (inv + inv.transpose());
    out.null_basis = std::move(N);
    return out;
}

Eigen::VectorXd StepSolver::solve(const Eigen::MatrixXd& info, const Eigen::VectorXd& rhs) {
    Eigen::VectorXd x;
    if (solve_regular(info, rhs, x)) return x;
    Eigen::VectorXd beta;
    if (solve_along_null_space(info, rhs, beta)) return beta;
    PseudoInverse pinv = pseudo_inverse(info);
    null_basis_ = std::move(pinv.null_basis);
    return pinv.inverse * rhs;
}

bool StepSolver::solve_along_null_space(const Eigen::MatrixXd& info, const Eigen::VectorXd& rhs,
                                        Eigen::VectorXd& beta) const {
    const Eigen::Index p = info.rows();
    if (null_basis_.rows() != p || null_basis_.cols() == 0) return false;
    // is every null vector found before still one? (Rayleigh quotient of the equilibrated
    // information; an all-zero column counts as null)
    const Eigen::MatrixXd AN = info * null_basis_;
    for (Eigen::Index j = 0; j < null_basis_.cols(); ++j) {
        const double num = null_basis_.col(j).dot(AN.col(j));
        const double den = null_basis_.col(j).cwiseAbs2().dot(info.diagonal().cwiseMax(0.0));
        if (!(num <= kRankTol * den)) return false;
    }
    if (null_basis_.cols() == p) {
        // nothing is identified: the least-norm solution is 0
        beta = Eigen::VectorXd::Zero(p);
        return true;
    }
    const double c = info.trace() / static_cast<double>(p);
    if (!(c > 0) || !std::isfinite(c)) return false;
    Eigen::MatrixXd M = info;
    M.noalias() += c * null_basis_ * null_basis_.transpose();
    Eigen::VectorXd s;
    if (!unit_diagonal_scale(M, s)) return false;
    Eigen::LDLT<Eigen::MatrixXd> ldlt(s.asDiagonal() * M * s.asDiagonal());
    if (!clearly_regular(ldlt)) return false;  // the null space grew: find it anew
    beta = s.asDiagonal() * ldlt.solve(s.asDiagonal() * rhs);
    // M^-1 rhs is the least-norm solution plus a part along the null space; drop that part
    beta -= null_basis_ * (null_basis_.transpose() * beta);
    return true;
}

}  // namespace tovarin::glm
