#include "engine/glm/glm_sparse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "engine/glm/glm_solve.h"

namespace tovarin::glm {

namespace {

// Same columns as the row before (rows of one treatment mostly are).
bool same_columns(const SparseRows& X, Eigen::Index i) {
    if (i == 0) return false;
    const std::size_t a = X.start[i - 1], b = X.start[i], e = X.start[i + 1];
    return e - b == b - a && std::equal(X.col.begin() + a, X.col.begin() + b, X.col.begin() + b);
}

// x[0] to x[3] all zero (of either sign): the runs of zeros of a dummy column pass four at a time.
bool four_zeros(const double* x) {
    std::uint64_t bits[4];
    std::memcpy(bits, x, sizeof bits);
    return ((bits[0] | bits[1] | bits[2] | bits[3]) << 1) == 0;
}

}  // namespace

std::optional<SparseRows> sparse_rows_of(const Eigen::MatrixXd& X, Eigen::Index min_cols) {
    const Eigen::Index n = X.rows(), p = X.cols();
    if (p <= min_cols) return std::nullopt;
    // the non-zero entries column by column, the order X is stored in, then regrouped by row
    const std::size_t most = static_cast<std::size_t>(n) * static_cast<std::size_t>(p) / 3;
    std::vector<int> row_of;
    std::vector<double> value;
    std::vector<std::size_t> col_start(static_cast<std::size_t>(p) + 1, 0);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double* x = X.col(j).data();
        for (Eigen::Index i = 0; i < n; ++i) {
            if (i + 4 <= n && four_zeros(x + i)) {
                i += 3;
                continue;
            }
            if (x[i] == 0.0) continue;
            if (row_of.size() == most) return std::nullopt;
            row_of.push_back(static_cast<int>(i));
            value.push_back(x[i]);
        }
        col_start[j + 1] = row_of.size();
    }
    SparseRows rows;
    rows.cols = p;
    rows.start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const int i : row_of) ++rows.start[i + 1];
    for (Eigen::Index i = 0; i < n; ++i) rows.start[i + 1] += rows.start[i];
    rows.col.resize(row_of.size());
    rows.val.resize(row_of.size());
    std::vector<std::size_t> next(rows.start.begin(), rows.start.end() - 1);
    for (Eigen::Index j = 0; j < p; ++j) {
        for (std::size_t e = col_start[j]; e < col_start[j + 1]; ++e) {
            const std::size_t k = next[row_of[e]]++;
            rows.col[k] = static_cast<int>(j);
            rows.val[k] = value[e];
        }
    }
    return rows;
}

void multiply(const SparseRows& X, const Eigen::VectorXd& beta, Eigen::VectorXd& eta) {
    const Eigen::Index n = X.rows();
    eta.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        double s = 0;
        for (std::size_t k = X.start[i]; k < X.start[i + 1]; ++k) s += X.val[k] * beta[X.col[k]];
        eta[i] = s;
    }
}

SparseInformation::SparseInformation(const SparseRows& rows) : rows_(rows) {
    const Eigen::Index n = rows.rows(), p = rows.cols;
    // pattern: every pair of columns that meet in a row, and the whole diagonal, marked in a
    // p x p bit map (column-major, lower triangle used)
    std::vector<bool> meet(static_cast<std::size_t>(p) * static_cast<std::size_t>(p), false);
    auto at = [p](int r, int c) {
        return static_cast<std::size_t>(c) * static_cast<std::size_t>(p) +
               static_cast<std::size_t>(r);
    };
    for (Eigen::Index j = 0; j < p; ++j) meet[at(static_cast<int>(j), static_cast<int>(j))] = true;
    for (Eigen::Index i = 0; i < n; ++i) {
        if (same_columns(rows, i)) continue;
        const std::size_t b = rows.start[i], e = rows.start[i + 1];
        for (std::size_t a = b; a < e; ++a)
            for (std::size_t c = b; c <= a; ++c) meet[at(rows.col[a], rows.col[c])] = true;
    }
    lower_.resize(p, p);
    for (Eigen::Index c = 0; c < p; ++c) {
        lower_.startVec(c);
        for (Eigen::Index r = c; r < p; ++r)
            if (meet[at(static_cast<int>(r), static_cast<int>(c))]) lower_.insertBack(r, c) = 0.0;
    }
    lower_.finalize();

    // the place of value (r, c) among lower_'s values
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    auto slot_of = [&](int r, int c) {
        const int* hit = std::lower_bound(inner + outer[c], inner + outer[c + 1], r);
        return static_cast<int>(hit - inner);
    };
    diag_slot_.resize(p);
    for (Eigen::Index j = 0; j < p; ++j)
        diag_slot_[j] = slot_of(static_cast<int>(j), static_cast<int>(j));
    slot_start_.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (same_columns(rows, i)) {
            slot_start_[i] = slot_start_[i - 1];
            continue;
        }
        slot_start_[i] = slot_.size();
        const std::size_t b = rows.start[i], e = rows.start[i + 1];
        for (std::size_t a = b; a < e; ++a)
            for (std::size_t c = b; c <= a; ++c) slot_.push_back(slot_of(rows.col[a], rows.col[c]));
    }
    scaled_ = lower_;
}

void SparseInformation::accumulate(const Eigen::VectorXd& W, const Eigen::VectorXd& t,
                                   Eigen::VectorXd& rhs) {
    const Eigen::Index n = rows_.rows();
    double* values = lower_.valuePtr();
    std::fill(values, values + lower_.nonZeros(), 0.0);
    rhs.setZero(rows_.cols);
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::size_t b = rows_.start[i], e = rows_.start[i + 1];
        const int* slot = slot_.data() + slot_start_[i];
        const double Wi = W[i], ti = t[i];
        for (std::size_t a = b; a < e; ++a) {
            const double xa = rows_.val[a];
            rhs[rows_.col[a]] += ti * xa;
            const double wx = Wi * xa;
            for (std::size_t c = b; c <= a; ++c) values[*slot++] += wx * rows_.val[c];
        }
    }
}

bool SparseInformation::factorize() {
    const Eigen::Index p = rows_.cols;
    const double* values = lower_.valuePtr();
    scale_.resize(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double d = values[diag_slot_[j]];
        if (!(d > 0) || !std::isfinite(d)) return false;
        scale_[j] = 1.0 / std::sqrt(d);
    }
    double* scaled = scaled_.valuePtr();
    const int* outer = lower_.outerIndexPtr();
    const int* inner = lower_.innerIndexPtr();
    for (Eigen::Index c = 0; c < p; ++c)
        for (int k = outer[c]; k < outer[c + 1]; ++k)
            scaled[k] = values[k] * scale_[inner[k]] * scale_[c];
    if (!analysed_) {
        ldlt_.analyzePattern(scaled_);
        analysed_ = true;
    }
    ldlt_.factorize(scaled_);
    return ldlt_.info() == Eigen::Success && pivots_clearly_regular(ldlt_.vectorD());
}

Eigen::VectorXd SparseInformation::solve(const Eigen::VectorXd& b) const {
    const Eigen::VectorXd x = ldlt_.solve(scale_.cwiseProduct(b));
    return scale_.cwiseProduct(x);
}

std::shared_ptr<const CovarianceFactor> SparseInformation::inverse() const {
    const auto& P = ldlt_.permutationP();
    Eigen::VectorXi order =
        P.size() > 0 ? Eigen::VectorXi(P.indices())
                     : Eigen::VectorXi::LinSpaced(rows_.cols, 0, static_cast<int>(rows_.cols) - 1);
    return std::make_shared<const CovarianceFactor>(ldlt_.matrixL().nestedExpression(),
                                                    ldlt_.vectorD(), std::move(order), scale_);
}

CovarianceFactor::CovarianceFactor(Eigen::SparseMatrix<double> L, Eigen::VectorXd D,
                                   Eigen::VectorXi order, Eigen::VectorXd scale)
    : L_(std::move(L)), D_(std::move(D)), order_(std::move(order)), scale_(std::move(scale)) {
    // the parent of a column is the first row below its diagonal
    const Eigen::Index p = D_.size();
    std::vector<int> depth(static_cast<std::size_t>(p), 0);
    for (Eigen::Index j = p - 1; j >= 0; --j) {
        for (Eigen::SparseMatrix<double>::InnerIterator it(L_, j); it; ++it) {
            if (it.row() > j) {
                depth[j] = depth[it.row()] + 1;
                break;
            }
        }
        height_ = std::max(height_, depth[j]);
    }
}

// The inverse Z of the reordered, equilibrated matrix L D L' from its factor:
// Z(i, j) = -sum_k L(k, j) Z(k, i) for i > j and Z(j, j) = 1 / D(j) - sum_k L(k, j) Z(k, j),
// the sums over the non-zero L(k, j) below the diagonal, in row order.
class CovarianceFactor::Entries {
  public:
    explicit Entries(const CovarianceFactor& f) : f_(f) {}

    // Z(i, j) of the factor's order, either way round.
    double z(int i, int j) {
        if (i < j) std::swap(i, j);
        const std::uint64_t key = (static_cast<std::uint64_t>(i) << 32) | static_cast<unsigned>(j);
        if (const auto it = known_.find(key); it != known_.end()) return it->second;
        double v;
        if (i == j) {
            v = 1.0 / f_.D_[j];
            for (Eigen::SparseMatrix<double>::InnerIterator it(f_.L_, j); it; ++it)
                if (it.row() > j) v -= it.value() * z(static_cast<int>(it.row()), j);
        } else {
            v = 0.0;
            for (Eigen::SparseMatrix<double>::InnerIterator it(f_.L_, j); it; ++it)
                if (it.row() > j) v -= it.value() * z(i, static_cast<int>(it.row()));
        }
        known_.emplace(key, v);
        return v;
    }

    // Entry (a, b) of the design's order, scaled back.
    double entry(Eigen::Index a, Eigen::Index b) {
        return f_.scale_[a] * z(f_.order_[a], f_.order_[b]) * f_.scale_[b];
    }

  private:
    const CovarianceFactor& f_;
    std::unordered_map<std::uint64_t, double> known_;
};

double CovarianceFactor::operator()(Eigen::Index a, Eigen::Index b) const {
    Entries e(*this);
    return e.entry(a, b);
}

Eigen::MatrixXd CovarianceFactor::block(const std::vector<int>& columns) const {
    Entries e(*this);
    const auto m = static_cast<Eigen::Index>(columns.size());
    Eigen::MatrixXd out(m, m);
    for (Eigen::Index r = 0; r < m; ++r)
        for (Eigen::Index c = 0; c < m; ++c) out(r, c) = e.entry(columns[r], columns[c]);
    return out;
}

Eigen::VectorXd CovarianceFactor::diagonal() const {
    const Eigen::Index p = size();
    Entries e(*this);
    Eigen::VectorXd out(p);
    for (Eigen::Index a = 0; a < p; ++a) out[a] = e.entry(a, a);
    return out;
}

// The whole inverse, the last column first so every Z entry a sum needs is known by then; that
// costs the non-zeros of L times p, against p solves with the factor.
Eigen::MatrixXd CovarianceFactor::dense() const {
    const Eigen::Index p = size();
    const Eigen::SparseMatrix<double>& L = L_;
    const Eigen::VectorXd& D = D_;
    Eigen::MatrixXd Z = Eigen::MatrixXd::Zero(p, p);
    for (Eigen::Index j = p - 1; j >= 0; --j) {
        const Eigen::Index m = p - 1 - j;
        auto below = Z.col(j).tail(m);
        for (Eigen::SparseMatrix<double>::InnerIterator it(L, j); it; ++it)
            if (it.row() > j) below.noalias() -= it.value() * Z.col(it.row()).tail(m);
        double diagonal = 1.0 / D[j];
        for (Eigen::SparseMatrix<double>::InnerIterator it(L, j); it; ++it)
            if (it.row() > j) diagonal -= it.value() * Z(it.row(), j);
        Z(j, j) = diagonal;
        Z.row(j).tail(m) = below.transpose();
    }
    // back to the design's order (entry (a, b) sits at (order a, order b)), in place, and scale
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> P(order_);
    Z = P.transpose() * Z;
    Z = Z * P;
    return scale_.asDiagonal() * Z * scale_.asDiagonal();
}

Eigen::MatrixXd SparseInformation::dense() const {
    const Eigen::Index p = rows_.cols;
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(p, p);
    for (Eigen::Index c = 0; c < p; ++c)
        for (Eigen::SparseMatrix<double>::InnerIterator it(lower_, c); it; ++it)
            d(it.row(), c) = d(c, it.row()) = it.value();
    return d;
}

}  // namespace tovarin::glm
