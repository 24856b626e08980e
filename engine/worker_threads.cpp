#include "engine/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tovarin {

namespace {

std::atomic<int> g_threads{1};

// Threads kept for the rest of the process once started: a run calls for_each_index several
// times, and starting and ending threads each time costs more than short work (an ending
// thread's stack is given back with a flush of every core's address cache).
class Pool {
  public:
    // Runs `drain` on `extra` pool threads and on the caller; returns when every one is done.
    // False when the pool is already at work (a call from inside one of its jobs, or from a
    // second thread): the caller then starts threads of its own.
    bool run(std::size_t extra, const std::function<void()>& drain) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (job_) return false;
            while (threads_.size() < extra) threads_.emplace_back([this] { serve(); });
            job_ = &drain;
            wanted_ = extra;
            started_ = finished_ = 0;
        }
        wake_.notify_all();
        std::exception_ptr failure;
        try {
            drain();
        } catch (...) {
            failure = std::current_exception();  // the others still finish first
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return finished_ == wanted_; });
        job_ = nullptr;
        if (failure) std::rethrow_exception(failure);
        return true;
    }

  private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return job_ && started_ < wanted_; });
            ++started_;
            const std::function<void()>* job = job_;
            lock.unlock();
            (*job)();
            lock.lock();
            if (++finished_ == wanted_) done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void()>* job_ = nullptr;
    std::size_t wanted_ = 0, started_ = 0, finished_ = 0;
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
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t told = 0;  // written by the calling thread only
    auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                failure[i] = std::current_exception();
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
        std::vector<std::thread> own;
        for (std::size_t t = 1; t < threads; ++t) own.emplace_back(drain);
        drain();
        for (auto& t : own) t.join();
    }
    if (progress) progress(count, count);
    for (const auto& f : failure)
        if (f) std::rethrow_exception(f);
}

}  // namespace tovarin
