#pragma once
// The rows of a fit kept once per kind: rows alike (the same design row, proportion and
// subjects, bit for bit) are one row with their number. The binomial likelihood, the deviance,
// the Pearson chi-square and the start of the fit are sums of the rows' shares, so a fit of the
// kinds is the fit of the rows; a treatment of millions of rows at a few doses is a few hundred
// kinds, formed while its rows are read and never held row by row.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

namespace tovarin::glm {

struct AlikeRows {
    Eigen::MatrixXd X;      // each kind's design row, in the order the kinds first appear
    Eigen::VectorXd y, w;   // its proportion dead and each of its rows' subjects
    Eigen::VectorXd count;  // how many rows it stands for
};

// Gathers rows one at a time into their kinds.
class AlikeRowsBuilder {
  public:
    explicit AlikeRowsBuilder(int cols);
    // One row: its `cols` design entries, its proportion and its subjects.
    void add(const double* x, double y, double w);
    AlikeRows take();

  private:
    std::uint64_t hash(const std::uint64_t* key) const;
    bool same(std::size_t kind, const std::uint64_t* key) const;
    void grow();

    int cols_;
    std::size_t key_size_;             // cols_ + 2: the design entries, y and w
    std::vector<std::uint64_t> key_;   // the row being added
    std::vector<std::uint64_t> keys_;  // each kind's key, end to end
    std::vector<double> counts_;
    std::vector<std::int64_t> slots_;  // kinds by open addressing, at most half full
    std::size_t last_ = 0;  // the kind of the last row: a run of one kind needs no lookup
};

}  // namespace tovarin::glm
