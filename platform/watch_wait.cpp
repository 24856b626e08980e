#include "platform/watch_wait.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace tovarin {

#if defined(_WIN32)

// The system's own wait on an address. (The C++ library's atomic wait of this compiler has no
// such primitive here and can miss a wake-up.)
void sleep_while(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&value), &old, sizeof old, INFINITE);
}

void wake_sleepers(std::atomic<std::uint32_t>& value) { WakeByAddressAll(&value); }

#elif defined(__linux__)

// The C++ library's atomic wait, a futex on Linux.
void sleep_while(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    value.wait(old, std::memory_order_acquire);
}

void wake_sleepers(std::atomic<std::uint32_t>& value) { value.notify_all(); }

#else

namespace {

// Elsewhere one lock and condition for every value: the value is looked at again under the
// lock, so no wake-up is missed.
std::mutex& sleep_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::condition_variable& sleep_condition() {
    static std::condition_variable* c = new std::condition_variable;
    return *c;
}

}  // namespace

void sleep_while(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    std::unique_lock<std::mutex> lock(sleep_lock());
    if (value.load(std::memory_order_acquire) == old) sleep_condition().wait(lock);
}

void wake_sleepers(std::atomic<std::uint32_t>&) {
    { std::lock_guard<std::mutex> lock(sleep_lock()); }
    sleep_condition().notify_all();
}

#endif

}  // namespace tovarin
