#pragma once
// How a long step reports how far it has come: units of work done out of the total, called
// between units on the caller's thread only, so a window may repaint from it.

#include <cstddef>
#include <functional>

namespace tovarin {

using Progress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace tovarin
