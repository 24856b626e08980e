#pragma once
// Dense solvers of the probit fit: the equations of each Newton step and the (pseudo-)inverse
// of the expected information, for designs of full rank and rank-deficient ones alike.

#include <Eigen/Dense>

namespace tovarin::glm {

// An eigenvalue of the equilibrated information below this fraction of the largest one
// counts as zero (rank and pseudo-inverse).
inline constexpr double kRankTol = 1e-11;

// Pivots of an LDLT of the equilibrated information well clear of the rank tolerance:
// certainly full rank.
bool pivots_clearly_regular(const Eigen::VectorXd& pivots);

// Pseudo-inverse of a symmetric positive semi-definite matrix, its numerical rank and an
// orthonormal basis of its null space (no columns when of full rank).
struct PseudoInverse {
    Eigen::MatrixXd inverse;
    Eigen::MatrixXd null_basis;
    int rank = 0;
};

PseudoInverse pseudo_inverse(const Eigen::MatrixXd& A);

// Solves info * beta = rhs at every step of one fit: by an LDLT of the equilibrated
// information when it is clearly of full rank, otherwise by the least-norm solution. The null
// space of X'WX is that of the design rows with positive weight, whatever the working weights,
// so it is found once by an eigen-decomposition and reused while it still holds: later steps
// need only one LDLT of the information made regular along it.
class StepSolver {
  public:
    Eigen::VectorXd solve(const Eigen::MatrixXd& info, const Eigen::VectorXd& rhs);

  private:
    // least-norm solution through the null space found before; false when it no longer fits
    bool solve_along_null_space(const Eigen::MatrixXd& info, const Eigen::VectorXd& rhs,
                                Eigen::VectorXd& beta) const;

    Eigen::MatrixXd null_basis_;  // of the last pseudo-inverse; no columns before one
};

}  // namespace tovarin::glm
