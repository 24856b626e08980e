#pragma once
// The last results of a pure function of one double, remembered by the argument's bits: the
// fits take the same functions of the same few observed proportions and doses over and over,
// a document writes the same reals again, and a lookup costs a fraction of a logarithm or of
// finding a real's digits. The result is the function's own, bit for bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovarin {

template <class V, int kBits = 6>
class ValueMemo {
  public:
    template <class F>
    const V& operator()(double x, F&& f) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // the top bits of a multiplicative hash pick the slot
        const auto slot = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
        if (!used_[slot] || keys_[slot] != bits) {
            keys_[slot] = bits;
            values_[slot] = f(x);
            used_[slot] = true;
        }
        return values_[slot];
    }

  private:
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    std::array<std::uint64_t, kSlots> keys_{};
    std::array<V, kSlots> values_{};
    std::array<bool, kSlots> used_{};
};

}  // namespace tovarin
