#pragma once
// Designs whose rows have few non-zero entries (the treatment dummies and interactions of the
// joint models, replicate indicators): the rows as lists of their non-zero entries, and the
// expected information X'WX as a sparse lower triangle, factorised by a sparse LDLT in a
// fill-reducing order.

#include <Eigen/Dense>
#include <Eigen/SparseCholesky>
#include <memory>
#include <optional>
#include <vector>

namespace tovarin::glm {

// Design rows as lists of their non-zero entries, columns ascending within a row.
struct SparseRows {
    Eigen::Index cols = 0;
    std::vector<std::size_t> start;  // one per row and one past the last: offsets into col, val
    std::vector<int> col;
    std::vector<double> val;

    Eigen::Index rows() const { return static_cast<Eigen::Index>(start.size()) - 1; }
};

// Designs of more than this many columns whose entries are at most a third non-zero are read
// through the lists of their rows' non-zero entries; the dense sums are as fast for the others.
inline constexpr Eigen::Index kRowListMinCols = 8;
inline bool row_lists_pay(Eigen::Index rows, Eigen::Index cols, std::size_t nonzeros) {
    return cols > kRowListMinCols &&
           nonzeros <= static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) / 3;
}

// The rows of X as lists when X has more than `min_cols` columns and at most a third of its
// entries are non-zero; nothing otherwise (the dense sums are then as fast).
std::optional<SparseRows> sparse_rows_of(const Eigen::MatrixXd& X, Eigen::Index min_cols);

// eta = X beta
void multiply(const SparseRows& X, const Eigen::VectorXd& beta, Eigen::VectorXd& eta);

// The inverse of an equilibrated information from its sparse LDLT factor, its entries formed
// only when asked for. An entry needs the entries among the ancestors of its two columns in the
// elimination tree (a handful for the designs of dummies and indicators, whose columns meet
// only `const` and `log10dose` and each other within one group), so reading a few entries
// costs next to nothing and the whole matrix is never held. The entries are those of the whole
// inverse, operation for operation.
class CovarianceFactor {
  public:
    CovarianceFactor(Eigen::SparseMatrix<double> L, Eigen::VectorXd D, Eigen::VectorXi order,
                     Eigen::VectorXd scale);

    Eigen::Index size() const { return D_.size(); }
    // Height of the elimination tree: what one entry may cost at most.
    int tree_height() const { return height_; }
    double operator()(Eigen::Index a, Eigen::Index b) const;
    // The entries among the given columns, in their order.
    Eigen::MatrixXd block(const std::vector<int>& columns) const;
    // Every diagonal entry.
    Eigen::VectorXd diagonal() const;
    // The whole matrix.
    Eigen::MatrixXd dense() const;

  private:
    class Entries;                   // entries of the permuted inverse found so far in one query
    Eigen::SparseMatrix<double> L_;  // strictly lower part of the unit factor
    Eigen::VectorXd D_;
    Eigen::VectorXi order_;  // column a of the design is column order_[a] of the factor
    Eigen::VectorXd scale_;
    int height_ = 0;
};

// X'WX of one design at changing working weights. The pattern of non-zero entries, the place
// of every row's products in it and the fill-reducing order are found once.
class SparseInformation {
  public:
    explicit SparseInformation(const SparseRows& rows);

    // X' diag(W) X into the held matrix and X't into rhs.
    void accumulate(const Eigen::VectorXd& W, const Eigen::VectorXd& t, Eigen::VectorXd& rhs);
    // LDLT of the equilibrated information; false when it is not clearly of full rank (the
    // caller then turns to the dense pseudo-inverse).
    bool factorize();
    // After a successful factorize(): the solution of info * x = b, and the inverse.
    Eigen::VectorXd solve(const Eigen::VectorXd& b) const;
    std::shared_ptr<const CovarianceFactor> inverse() const;
    // The whole symmetric information as a dense matrix.
    Eigen::MatrixXd dense() const;

  private:
    const SparseRows& rows_;
    Eigen::SparseMatrix<double> lower_;   // X'WX, lower triangle, fixed pattern
    Eigen::SparseMatrix<double> scaled_;  // the same with a unit diagonal
    // for every product of two entries of a row, in accumulation order, its place among
    // lower_'s values; rows with the columns of the row before share its places
    std::vector<int> slot_;
    std::vector<std::size_t> slot_start_;  // per row, its first place in slot_
    std::vector<int> diag_slot_;
    Eigen::VectorXd scale_;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt_;
    bool analysed_ = false;
};

}  // namespace tovarin::glm
