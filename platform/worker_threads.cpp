#include "platform/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/watch_wait.h"

namespace tovarin {

namespace {

std::atomic<int> g_threads{1};

// Threads kept for the rest of the process once started: a run calls for_each_index several
// times, and starting and ending threads each time costs more than short work (an ending
// thread's stack is given back with a flush of every core's address cache).
//
// A job is handed over through atomics, not a lock: a lock taken by every woken thread in turn
// made each call cost a few hundred microseconds on many cores. Between jobs, which often
// follow each other closely, the threads watch for the next one for a short while before they
// sleep, since waking a sleeping core takes longer than many a job.
class Pool {
  public:
    // Runs `drain` on `extra` pool threads and on the caller; returns when every one is done.
    // False when the pool is already at work (a call from inside one of its jobs, or from a
    // second thread): the caller then starts threads of its own.
    bool run(std::size_t extra, const std::function<void()>& drain) {
        if (extra > kMostExtra) return false;
        bool idle = false;
        if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) return false;
        const std::uint32_t last = generation_.load(std::memory_order_relaxed);
        // a new thread watches for the jobs after the last one, this one among them. A thread
        // that cannot be started (no memory for its stack) is no failure: the job is shared by
        // the threads there are, the caller among them.
        try {
            while (threads_.size() < extra) threads_.emplace_back([this, last] { serve(last); });
        } catch (...) {
            extra = threads_.size();
        }
        extra = std::min(extra, threads_.size());
        const std::uint32_t generation = last + 1;
        job_.store(&drain, std::memory_order_relaxed);
        finished_.store(0, std::memory_order_relaxed);
        // the job is seen by every thread that claims a place in it
        claims_.store(Claims{generation, static_cast<std::uint32_t>(extra), 0}.word(),
                      std::memory_order_release);
        generation_.store(generation, std::memory_order_release);
        wake_sleepers(generation_);
        std::exception_ptr failure;
        try {
            drain();
        } catch (...) {
            failure = std::current_exception();  // the others still finish first
        }
        // every index is taken: threads that have not yet claimed a place get none, and only
        // those that did are waited for
        const std::uint32_t taking_part = close(generation);
        watch_then_wait(finished_, [&](std::uint32_t done) { return done == taking_part; });
        job_.store(nullptr, std::memory_order_relaxed);
        busy_.store(false, std::memory_order_release);
        if (failure) std::rethrow_exception(failure);
        return true;
    }

  private:
    // The places of the current job: its generation, how many threads it wants besides the
    // caller and how many have claimed a place, in one word, so a thread late for one job can
    // never take a place in the next.
    struct Claims {
        std::uint32_t generation, wanted, claimed;
        static Claims of(std::uint64_t w) {
            return {static_cast<std::uint32_t>(w >> 32),
                    static_cast<std::uint32_t>(w >> 16) & 0xFFFF,
                    static_cast<std::uint32_t>(w) & 0xFFFF};
        }
        std::uint64_t word() const {
            return (std::uint64_t{generation} << 32) | (std::uint64_t{wanted} << 16) | claimed;
        }
    };

    // A place in the job of `generation`; false when it has all it wants or is closed.
    bool claim(std::uint32_t generation) {
        std::uint64_t w = claims_.load(std::memory_order_acquire);
        for (;;) {
            Claims c = Claims::of(w);
            if (c.generation != generation || c.claimed >= c.wanted) return false;
            ++c.claimed;
            if (claims_.compare_exchange_weak(w, c.word(), std::memory_order_acq_rel,
                                              std::memory_order_acquire))
                return true;
        }
    }

    // No more places in the job of `generation`; the number of threads that claimed one.
    std::uint32_t close(std::uint32_t generation) {
        std::uint64_t w = claims_.load(std::memory_order_acquire);
        for (;;) {
            const Claims c = Claims::of(w);
            if (claims_.compare_exchange_weak(w, Claims{generation, c.claimed, c.claimed}.word(),
                                              std::memory_order_acq_rel, std::memory_order_acquire))
                return c.claimed;
        }
    }

    void serve(std::uint32_t seen) {
        for (;;) {
            seen = watch_then_wait(generation_, [&](std::uint32_t g) { return g != seen; });
            if (!claim(seen)) continue;
            // the caller waits for every thread that claimed a place, so the job outlives this
            (*job_.load(std::memory_order_relaxed))();
            finished_.fetch_add(1, std::memory_order_acq_rel);
            wake_sleepers(finished_);
        }
    }

    static constexpr std::size_t kMostExtra = 0xFFFF;  // what a place count holds

    std::atomic<bool> busy_{false};
    std::vector<std::thread> threads_;  // grown by the caller holding busy_
    std::atomic<const std::function<void()>*> job_{nullptr};
    std::atomic<std::uint64_t> claims_{0};
    std::atomic<std::uint32_t> generation_{0}, finished_{0};
};

// Never destroyed: its threads wait until the process ends.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void set_worker_threads(int threads) { g_threads = std::max(threads, 1); }

int worker_threads() { return g_threads; }

void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work,
                    const Progress& progress) {
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(worker_threads()), count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            if (progress) progress(i + 1, count);
        }
        return;
    }
    std::vector<std::exception_ptr> failure(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    // the lowest index that failed so far: indices are taken in increasing order, so once one
    // has failed no later one can change the outcome, and the threads stop taking them
    std::atomic<std::size_t> failed{count};
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t told = 0;  // written by the calling thread only
    auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            if (i > failed.load(std::memory_order_relaxed)) break;
            try {
                work(i);
            } catch (...) {
                failure[i] = std::current_exception();
                std::size_t lowest = failed.load(std::memory_order_relaxed);
                while (i < lowest && !failed.compare_exchange_weak(lowest, i)) {
                }
            }
            const std::size_t now = ++done;
            // the workers never call back: only the caller's own units report the count
            if (progress && std::this_thread::get_id() == caller && now > told && now < count) {
                told = now;
                progress(now, count);
            }
        }
    };
    const std::function<void()> job = drain;
    if (!pool().run(threads - 1, job)) {
        // threads of its own, as many as can be started; every started one is joined, even
        // when the caller's share fails to run to its end
        std::vector<std::thread> own;
        try {
            own.reserve(threads - 1);
            for (std::size_t t = 1; t < threads; ++t) own.emplace_back(drain);
        } catch (...) {
        }
        std::exception_ptr stopped;  // from the progress report, the one call that may throw
        try {
            drain();
        } catch (...) {
            stopped = std::current_exception();
        }
        for (auto& t : own) t.join();
        if (stopped) std::rethrow_exception(stopped);
    }
    if (progress) progress(count, count);
    for (const auto& f : failure)
        if (f) std::rethrow_exception(f);
}

}  // namespace tovarin
