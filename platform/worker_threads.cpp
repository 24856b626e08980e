#include "platform/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tovarin {

namespace {

std::atomic<int> g_threads{1};

// One call of for_each_index: its indices, handed out in increasing order under the pool's
// lock, and how they ended.
struct Job {
    Job(const std::function<void(std::size_t)>& w, std::size_t n, std::size_t helpers_wanted)
        : work(w), count(n), helpers_wanted(helpers_wanted) {}

    const std::function<void(std::size_t)>& work;
    std::size_t count;
    std::size_t helpers_wanted;  // threads besides the caller
    std::size_t helpers = 0, next = 0, running = 0, done = 0;
    // once one index has failed (or the progress report has), no further index is started
    bool stopped = false;
    std::size_t failed_index = 0;
    std::exception_ptr failure;  // of the lowest index that failed
};

// Threads kept for the rest of the process once started (a run calls for_each_index many
// times), one lock over every job and two conditions: work to take, an index finished.
class Pool {
  public:
    // Runs the indices of `job` on the caller and up to `job.helpers_wanted` pool threads;
    // returns when every started index has ended. `progress` as for_each_index's.
    void run(Job& job, const Progress& progress) {
        std::unique_lock lock(mutex_);
        start_threads(job.helpers_wanted);
        jobs_.push_back(&job);
        work_ready_.notify_all();
        std::exception_ptr stopped_by;  // the progress report's, the one call here that may throw
        std::size_t told = 0;
        std::size_t i = 0;
        while (take(job, i)) {
            run_index(job, i, lock);
            if (!progress || job.done <= told || job.done >= job.count) continue;
            told = job.done;
            lock.unlock();
            try {
                progress(told, job.count);
            } catch (...) {
                stopped_by = std::current_exception();
            }
            lock.lock();
            if (stopped_by) job.stopped = true;
        }
        index_ended_.wait(lock, [&] { return job.running == 0; });
        jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
        lock.unlock();
        if (stopped_by) std::rethrow_exception(stopped_by);
    }

  private:
    // Grows the pool to `wanted` threads, as many as can be started: a thread that cannot be
    // (no memory for its stack) is no failure, the job is shared by the threads there are.
    void start_threads(std::size_t wanted) {
        if (threads_.size() >= wanted) return;
        try {
            threads_.reserve(wanted);  // so that no started thread is moved or dropped
            while (threads_.size() < wanted) threads_.emplace_back([this] { serve(); });
        } catch (...) {
        }
    }

    static bool take(Job& job, std::size_t& i) {
        if (job.stopped || job.next >= job.count) return false;
        i = job.next++;
        ++job.running;
        return true;
    }

    // Runs index `i` with the lock released; the lock is held again on return.
    void run_index(Job& job, std::size_t i, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.work(i);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && (!job.failure || i < job.failed_index)) {
            job.failure = failure;
            job.failed_index = i;
        }
        if (failure) job.stopped = true;
        ++job.done;
        if (--job.running == 0) index_ended_.notify_all();
    }

    // A job that has indices left and wants another thread, or none.
    Job* open_job() const {
        for (Job* job : jobs_)
            if (job->helpers < job->helpers_wanted && !job->stopped && job->next < job->count)
                return job;
        return nullptr;
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            work_ready_.wait(lock, [&] { return (job = open_job()) != nullptr; });
            ++job->helpers;
            std::size_t i = 0;
            while (take(*job, i)) run_index(*job, i, lock);
            --job->helpers;
        }
    }

    std::mutex mutex_;
    std::condition_variable work_ready_, index_ended_;
    std::vector<Job*> jobs_;  // the calls at work, oldest first
    std::vector<std::jthread> threads_;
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
    Job job(work, count, threads - 1);
    pool().run(job, progress);
    if (progress) progress(count, count);
    if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace tovarin
