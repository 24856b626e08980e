#include "io/xlsx/stretch_workers.h"

namespace tovarin {

StretchWorkers::StretchWorkers(std::size_t helpers, std::size_t shared_count)
    : shared_count_(shared_count) {
    threads_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
}

StretchWorkers::~StretchWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void StretchWorkers::give(std::string_view text) {
    auto job = std::make_unique<Job>();
    if (!spare_.empty()) {
        job->stretch = std::move(spare_.back());
        spare_.pop_back();
    }
    job->stretch.text.assign(text);
    if (threads_.empty()) {
        read_plain_rows(job->stretch.text, shared_count_, job->stretch.rows);
        job->started = job->done = true;
        queue_.push_back(std::move(job));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    work_.notify_one();
}

bool StretchWorkers::ready() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !queue_.empty() && queue_.front()->done;
}

StretchWorkers::Stretch StretchWorkers::take() {
    std::unique_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return queue_.front()->done; });
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    if (job->failure) std::rethrow_exception(job->failure);
    return std::move(job->stretch);
}

void StretchWorkers::give_back(Stretch s) {
    if (spare_.size() < queue_.size() + 2) spare_.push_back(std::move(s));
}

void StretchWorkers::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        work_.wait(lock, [&] {
            if (stopping_) return true;
            for (auto& j : queue_)
                if (!j->started) {
                    job = j.get();
                    return true;
                }
            return false;
        });
        if (!job) return;
        job->started = true;
        lock.unlock();
        try {
            read_plain_rows(job->stretch.text, shared_count_, job->stretch.rows);
        } catch (...) {  // only running out of memory
            job->failure = std::current_exception();
        }
        lock.lock();
        job->done = true;
        finished_.notify_all();
    }
}

}  // namespace tovarin
