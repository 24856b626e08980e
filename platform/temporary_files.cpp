#include "platform/temporary_files.h"

#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#endif

namespace tovarin {

#ifndef _WIN32
namespace {

// A fixed table in static storage, so that the handler reads it without allocating or locking
// and finds it even while the program is exiting.
constexpr int kSlots = 64;
constexpr std::size_t kMaxPathBytes = 4096;
enum SlotState : int { kFree, kFilling, kReady };

struct Slot {
    std::atomic<int> state;
    char path[kMaxPathBytes];
};
Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporaries_and_reraise(int sig) {
    const int saved_errno = errno;
    for (Slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == kReady) ::unlink(s.path);
    // SA_RESETHAND has put back the default action: raised again, the signal ends the program
    // as soon as this handler returns, with the status the signal gives.
    ::raise(sig);
    errno = saved_errno;
}

void install_handlers() {
    for (const int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        // An ignored signal stays ignored (nohup), and the program's own handler stays its own.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries_and_reraise;
        sigemptyset(&sa.sa_mask);
        for (const int other : kSignals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

RegisteredTemporary::RegisteredTemporary(const std::filesystem::path& path) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    const std::string& text = path.native();
    if (text.size() >= kMaxPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].state.store(kReady, std::memory_order_release);
        slot_ = i;
        return;
    }
}

void RegisteredTemporary::release() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree, std::memory_order_release);
    slot_ = -1;
}
#else
RegisteredTemporary::RegisteredTemporary(const std::filesystem::path&) {}
void RegisteredTemporary::release() {}
#endif

}  // namespace tovarin
