#pragma once
// Waiting on an atomic value for a moment's work of another thread: the value is watched for a
// short while (the core given to any other thread that wants it), then the thread sleeps until
// the value changes. Waking a sleeping thread takes longer than many a wait lasts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tovarin {

// Sleeps while `value` holds `old`; may return early, so callers look again.
void sleep_while(const std::atomic<std::uint32_t>& value, std::uint32_t old);
// Wakes every thread asleep on `value` (after it was changed).
void wake_sleepers(std::atomic<std::uint32_t>& value);

inline void relax_core() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until `ready(value)` holds and returns the value that made it hold.
template <class Ready>
std::uint32_t watch_then_wait(const std::atomic<std::uint32_t>& value, Ready&& ready) {
    constexpr auto kWatch = std::chrono::microseconds(50);
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (int i = 0;; ++i) {
        const std::uint32_t v = value.load(std::memory_order_acquire);
        if (ready(v)) return v;
        if (i % 64 == 63) {
            if (std::chrono::steady_clock::now() > until) break;
            std::this_thread::yield();
        }
        relax_core();
    }
    for (;;) {
        const std::uint32_t v = value.load(std::memory_order_acquire);
        if (ready(v)) return v;
        sleep_while(value, v);
    }
}

}  // namespace tovarin
