#pragma once
// Plain rows of a worksheet read on helper threads, stretch by stretch, and handed back in the
// order the stretches were given, so the cells reach the grid as from one reader.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "io/xlsx/sheet_rows.h"

namespace tovarin {

class StretchWorkers {
  public:
    struct Stretch {
        std::string text;
        PlainRows rows;
    };

    // With no helper threads, each stretch is read when given.
    StretchWorkers(std::size_t helpers, std::size_t shared_count);
    ~StretchWorkers();
    StretchWorkers(const StretchWorkers&) = delete;
    StretchWorkers& operator=(const StretchWorkers&) = delete;

    // Buffers of stretches given back are used again, so that their memory is not handed back
    // to the system and asked for again for every stretch.
    void give(std::string_view text);
    std::size_t pending() const { return queue_.size(); }
    // Whether the oldest stretch given has been read.
    bool ready() const;
    // The oldest stretch, once read; give it back when done with it.
    Stretch take();
    void give_back(Stretch s);

  private:
    struct Job {
        Stretch stretch;
        bool started = false, done = false;
        std::exception_ptr failure;
    };
    void serve();

    std::size_t shared_count_;
    mutable std::mutex mutex_;
    std::condition_variable work_, finished_;
    std::deque<std::unique_ptr<Job>> queue_;
    std::vector<Stretch> spare_;  // only the calling thread
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tovarin
