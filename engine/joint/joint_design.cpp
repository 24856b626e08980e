#include "engine/joint/joint_design.h"

namespace tovarin {

JointDesign::JointDesign(std::shared_ptr<const JointRows> rows, int levels, bool dummies,
                         bool interactions)
    : rows_(std::move(rows)), levels_(levels), dummies_(dummies), interactions_(interactions) {}

Eigen::Index JointDesign::rows() const {
    return rows_ ? static_cast<Eigen::Index>(rows_->level.size()) : 0;
}

Eigen::Index JointDesign::cols() const {
    const Eigen::Index extra = levels_ > 1 ? levels_ - 1 : 0;
    return 2 + (dummies_ ? extra : 0) + (interactions_ ? extra : 0);
}

Eigen::Index JointDesign::dummy_col(int level) const {
    return dummies_ && level > 0 ? 1 + level : -1;
}

Eigen::Index JointDesign::interaction_col(int level) const {
    if (!interactions_ || level == 0) return -1;
    return (dummies_ ? levels_ : 1) + level;
}

double JointDesign::operator()(Eigen::Index i, Eigen::Index j) const {
    const double x = rows_->log10dose[i];
    const int level = rows_->level[i];
    if (j == 0) return 1.0;
    if (j == 1) return x;
    if (j == dummy_col(level)) return 1.0;
    if (j == interaction_col(level)) return x;
    return 0.0;
}

std::size_t JointDesign::nonzeros() const {
    std::size_t count = 0;
    for (Eigen::Index i = 0; i < rows(); ++i) {
        const bool x_nonzero = rows_->log10dose[i] != 0.0;
        const int level = rows_->level[i];
        count += 1 + x_nonzero;
        if (dummy_col(level) >= 0) ++count;
        if (interaction_col(level) >= 0 && x_nonzero) ++count;
    }
    return count;
}

glm::SparseRows JointDesign::sparse_rows() const {
    glm::SparseRows out;
    out.cols = cols();
    const Eigen::Index n = rows();
    const std::size_t entries = nonzeros();
    out.start.reserve(static_cast<std::size_t>(n) + 1);
    out.col.reserve(entries);
    out.val.reserve(entries);
    out.start.push_back(0);
    auto put = [&out](Eigen::Index col, double v) {
        if (col < 0 || v == 0.0) return;  // zeros are not listed
        out.col.push_back(static_cast<int>(col));
        out.val.push_back(v);
    };
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = rows_->log10dose[i];
        const int level = rows_->level[i];
        put(0, 1.0);
        put(1, x);
        put(dummy_col(level), 1.0);
        put(interaction_col(level), x);
        out.start.push_back(out.col.size());
    }
    return out;
}

Eigen::MatrixXd JointDesign::dense() const {
    const Eigen::Index n = rows(), p = cols();
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(n, p);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = rows_->log10dose[i];
        const int level = rows_->level[i];
        X(i, 0) = 1.0;
        X(i, 1) = x;
        if (const Eigen::Index d = dummy_col(level); d >= 0) X(i, d) = 1.0;
        if (const Eigen::Index c = interaction_col(level); c >= 0) X(i, c) = x;
    }
    return X;
}

}  // namespace tovarin
