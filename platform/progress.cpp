#include "platform/progress.h"

#include <utility>

namespace tovarin {

namespace {

thread_local Progress t_within;

}  // namespace

void report_within(std::size_t done, std::size_t total) {
    if (t_within) t_within(done, total);
}

WithinListener::WithinListener(Progress listener)
    : previous_(std::exchange(t_within, std::move(listener))) {}

WithinListener::~WithinListener() { t_within = std::move(previous_); }

}  // namespace tovarin
