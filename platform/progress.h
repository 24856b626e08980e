#pragma once
// How a long step reports how far it has come: units of work done out of the total, called
// between units on the caller's thread only, so a window may repaint from it.

#include <cstddef>
#include <functional>

namespace tovarin {

using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Thrown by a progress report when the user has cancelled the run. It is no failure and no
// std::exception, so that no handler of the engine's failures takes it for one: it ends the run
// before anything is stored and reaches the program that asked for it.
struct RunCancelled {};

// Progress inside one unit of work (a treatment's bootstrap resamples): a step that runs long
// calls this between its batches. It tells the listener of the thread it runs on, when one is
// set, which may repaint or throw RunCancelled; the worker threads of a run have none.
void report_within(std::size_t done, std::size_t total);

// Sets the calling thread's listener of report_within for its life.
class WithinListener {
  public:
    explicit WithinListener(Progress listener);
    ~WithinListener();
    WithinListener(const WithinListener&) = delete;
    WithinListener& operator=(const WithinListener&) = delete;

  private:
    Progress previous_;
};

}  // namespace tovarin
