#include "engine/glm/design_sums.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tovarin::glm {

namespace {

// y log y + (1 - y) log(1 - y), 0 log 0 being 0: the saturated model's share of one subject.
double saturated(double y) {
    double s = 0;
    if (y > 0) s += y * std::log(y);
    if (y < 1) s += (1.0 - y) * std::log1p(-y);
    return s;
}

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The distinct design rows seen so far, by open addressing, the table at most half full.
class RowIndex {
  public:
    explicit RowIndex(const Eigen::MatrixXd& X) : X_(X), slots_(64, -1) {}

    // The number of row i's design row, a new one (the count so far) when it is the first.
    Eigen::Index find_or_add(Eigen::Index i) {
        if (2 * (first_.size() + 1) > slots_.size()) grow();
        std::size_t s = hash(i) & (slots_.size() - 1);
        while (slots_[s] >= 0) {
            if (same(first_[static_cast<std::size_t>(slots_[s])], i)) return slots_[s];
            s = (s + 1) & (slots_.size() - 1);
        }
        slots_[s] = static_cast<Eigen::Index>(first_.size());
        first_.push_back(i);
        return slots_[s];
    }
    // The first row of each design row.
    const std::vector<Eigen::Index>& first() const { return first_; }
    bool same(Eigen::Index a, Eigen::Index b) const {
        for (Eigen::Index j = 0; j < X_.cols(); ++j)
            if (bits_of(X_(a, j)) != bits_of(X_(b, j))) return false;
        return true;
    }

  private:
    std::uint64_t hash(Eigen::Index i) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (Eigen::Index j = 0; j < X_.cols(); ++j)
            h = (h ^ bits_of(X_(i, j))) * 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }
    void grow() {
        std::vector<Eigen::Index> slots(slots_.size() * 2, -1);
        for (std::size_t g = 0; g < first_.size(); ++g) {
            std::size_t s = hash(first_[g]) & (slots.size() - 1);
            while (slots[s] >= 0) s = (s + 1) & (slots.size() - 1);
            slots[s] = static_cast<Eigen::Index>(g);
        }
        slots_.swap(slots);
    }

    const Eigen::MatrixXd& X_;
    std::vector<Eigen::Index> slots_;
    std::vector<Eigen::Index> first_;
};

}  // namespace

DesignSums sum_by_design_row(const Eigen::VectorXd& y, const Eigen::MatrixXd& X,
                             const Eigen::VectorXd& w) {
    const Eigen::Index n = X.rows();
    RowIndex index(X);
    // per design row: deaths, subjects and rows
    std::vector<double> dead, subjects;
    std::vector<Eigen::Index> rows;
    double rows_saturated = 0;
    Eigen::Index g = -1;
    for (Eigen::Index i = 0; i < n; ++i) {
        // a run of one design row (rows sorted by dose) needs no lookup
        if (g < 0 || !index.same(index.first()[static_cast<std::size_t>(g)], i)) {
            g = index.find_or_add(i);
            if (static_cast<std::size_t>(g) == dead.size()) {
                dead.push_back(0);
                subjects.push_back(0);
                rows.push_back(0);
            }
        }
        const auto k = static_cast<std::size_t>(g);
        dead[k] += w[i] * y[i];
        subjects[k] += w[i];
        ++rows[k];
        if (w[i] != 0) rows_saturated += w[i] * saturated(y[i]);
    }
    const std::vector<Eigen::Index>& first = index.first();
    DesignSums s;
    const auto m = static_cast<Eigen::Index>(first.size());
    s.merged = m < n;
    if (!s.merged) return s;
    s.X.resize(m, X.cols());
    s.y.resize(m);
    s.w.resize(m);
    double sums_saturated = 0;
    for (Eigen::Index k = 0; k < m; ++k) {
        const auto u = static_cast<std::size_t>(k);
        s.X.row(k) = X.row(first[u]);
        s.w[k] = subjects[u];
        s.y[k] = rows[u] == 1 || !(subjects[u] > 0) ? y[first[u]] : dead[u] / subjects[u];
        if (s.w[k] != 0) sums_saturated += s.w[k] * saturated(s.y[k]);
    }
    s.deviance_offset = 2.0 * (rows_saturated - sums_saturated);
    return s;
}

}  // namespace tovarin::glm
