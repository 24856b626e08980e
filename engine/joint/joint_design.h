#pragma once
// Design of a joint model over all treatments, held as each row's level code and log10dose:
// `const`, `log10dose`, then a dummy per level after the first and, for the full model, an
// interaction per such level. Entries are read on demand; the design is never stored densely.

#include <Eigen/Dense>
#include <memory>
#include <vector>

#include "engine/glm/glm_sparse.h"

namespace tovarin {

// The rows shared by the three joint designs.
struct JointRows {
    std::vector<double> log10dose;
    std::vector<double> n, dead;  // subjects and dead
    std::vector<int> level;       // index into the sorted levels; 0 is the baseline
};

class JointDesign {
  public:
    JointDesign() = default;
    JointDesign(std::shared_ptr<const JointRows> rows, int levels, bool dummies, bool interactions);

    Eigen::Index rows() const;
    Eigen::Index cols() const;
    double operator()(Eigen::Index i, Eigen::Index j) const;

    // Number of entries that are not 0.
    std::size_t nonzeros() const;
    // The rows as lists of their non-zero entries, columns ascending.
    glm::SparseRows sparse_rows() const;
    // The design as a dense matrix (for designs of a few columns only).
    Eigen::MatrixXd dense() const;
    // The rows the design is formed from (none for a design built empty).
    const JointRows* joint_rows() const { return rows_.get(); }

  private:
    // column of a level's dummy and interaction; -1 when the design has none
    Eigen::Index dummy_col(int level) const;
    Eigen::Index interaction_col(int level) const;

    std::shared_ptr<const JointRows> rows_;
    int levels_ = 0;
    bool dummies_ = false, interactions_ = false;
};

}  // namespace tovarin
