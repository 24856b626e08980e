#include "engine/watch_wait.h"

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

namespace {

#if defined(_WIN32)

// The system's own wait on an address. (The C++ library's atomic wait of this compiler has no
// such primitive here and can miss a wake-up.)
template <class T>
void sleep_on(const std::atomic<T>& value, T old) {
    static_assert(sizeof(std::atomic<T>) == sizeof(T));
    WaitOnAddress(const_cast<std::atomic<T>*>(&value), &old, sizeof old, INFINITE);
}

template <class T>
void wake_on(std::atomic<T>& value) {
    WakeByAddressAll(&value);
}

#elif defined(__linux__)

// The C++ library's atomic wait, a futex on Linux.
template <class T>
void sleep_on(const std::atomic<T>& value, T old) {
    value.wait(old, std::memory_order_acquire);
}

template <class T>
void wake_on(std::atomic<T>& value) {
    value.notify_all();
}

#else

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

template <class T>
void sleep_on(const std::atomic<T>& value, T old) {
    std::unique_lock<std::mutex> lock(sleep_lock());
    if (value.load(std::memory_order_acquire) == old) sleep_condition().wait(lock);
}

template <class T>
void wake_on(std::atomic<T>&) {
    { std::lock_guard<std::mutex> lock(sleep_lock()); }
    sleep_condition().notify_all();
}

#endif

}  // namespace

void sleep_while(const std::atomic<std::uint32_t>& value, std::uint32_t old) {
    sleep_on(value, old);
}
void sleep_while(const std::atomic<std::uint64_t>& value, std::uint64_t old) {
    sleep_on(value, old);
}
void wake_sleepers(std::atomic<std::uint32_t>& value) { wake_on(value); }
void wake_sleepers(std::atomic<std::uint64_t>& value) { wake_on(value); }

}  // namespace tovarin
