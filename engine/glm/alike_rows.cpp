#include "engine/glm/alike_rows.h"

#include <cstring>

namespace tovarin::glm {

namespace {

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double value_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace

AlikeRowsBuilder::AlikeRowsBuilder(int cols)
    : cols_(cols), key_size_(static_cast<std::size_t>(cols) + 2), key_(key_size_), slots_(64, -1) {}

std::uint64_t AlikeRowsBuilder::hash(const std::uint64_t* key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::size_t j = 0; j < key_size_; ++j) h = (h ^ key[j]) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

bool AlikeRowsBuilder::same(std::size_t kind, const std::uint64_t* key) const {
    return std::memcmp(&keys_[kind * key_size_], key, key_size_ * sizeof(std::uint64_t)) == 0;
}

void AlikeRowsBuilder::grow() {
    std::vector<std::int64_t> slots(slots_.size() * 2, -1);
    for (std::size_t k = 0; k < counts_.size(); ++k) {
        std::size_t s = hash(&keys_[k * key_size_]) & (slots.size() - 1);
        while (slots[s] >= 0) s = (s + 1) & (slots.size() - 1);
        slots[s] = static_cast<std::int64_t>(k);
    }
    slots_.swap(slots);
}

void AlikeRowsBuilder::add(const double* x, double y, double w) {
    std::uint64_t* k = key_.data();
    for (int j = 0; j < cols_; ++j) k[j] = bits_of(x[j]);
    k[cols_] = bits_of(y);
    k[cols_ + 1] = bits_of(w);
    if (!counts_.empty() && same(last_, k)) {
        ++counts_[last_];
        return;
    }
    if (2 * (counts_.size() + 1) > slots_.size()) grow();
    std::size_t s = hash(k) & (slots_.size() - 1);
    while (slots_[s] >= 0) {
        const auto kind = static_cast<std::size_t>(slots_[s]);
        if (same(kind, k)) {
            ++counts_[kind];
            last_ = kind;
            return;
        }
        s = (s + 1) & (slots_.size() - 1);
    }
    last_ = counts_.size();
    slots_[s] = static_cast<std::int64_t>(last_);
    keys_.insert(keys_.end(), k, k + key_size_);
    counts_.push_back(1);
}

AlikeRows AlikeRowsBuilder::take() {
    AlikeRows a;
    const auto m = static_cast<Eigen::Index>(counts_.size());
    a.X.resize(m, cols_);
    a.y.resize(m);
    a.w.resize(m);
    a.count.resize(m);
    for (Eigen::Index i = 0; i < m; ++i) {
        const std::uint64_t* k = &keys_[static_cast<std::size_t>(i) * key_size_];
        for (int j = 0; j < cols_; ++j) a.X(i, j) = value_of(k[j]);
        a.y[i] = value_of(k[cols_]);
        a.w[i] = value_of(k[cols_ + 1]);
        a.count[i] = counts_[static_cast<std::size_t>(i)];
    }
    return a;
}

}  // namespace tovarin::glm
