#pragma once
// How many threads the engine may use for work that is independent per treatment (the
// per-treatment fits). One unless a program asks for more: the window's handlers stay on its one
// thread, the command line uses every core. Results and their order never depend on it.

#include <cstddef>
#include <exception>
#include <functional>

#include "platform/progress.h"

namespace tovarin {

void set_worker_threads(int threads);
int worker_threads();

// Runs work(0) .. work(count - 1) on up to worker_threads() threads and returns when all are
// done. When some fail, the failure of the lowest index is rethrown, as a loop in index order
// would have thrown it (later indices may have run all the same, but none is started once a
// lower one has failed). A thread that cannot be started leaves its share to the others and
// the caller. `progress`, when given, is told on the calling thread how many indices are done,
// ending with (count, count).
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work,
                    const Progress& progress = {});

}  // namespace tovarin
