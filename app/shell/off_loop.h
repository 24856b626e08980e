#pragma once
// Work that would hold the window still, run on a thread of its own while the event loop goes
// on painting; input waits until the work is done, so nothing it reads changes under it.

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <utility>

#include "platform/progress.h"

namespace tovarin {

// What `work()` returns, or throws, once it is done.
template <class Work>
auto run_off_loop(Work work) -> decltype(work()) {
    QEventLoop loop;
    auto done = std::async(std::launch::async, [&loop, work = std::move(work)]() mutable {
        // the loop ends once the work has, whichever way it ends
        struct Quit {
            QEventLoop& loop;
            ~Quit() {
                QMetaObject::invokeMethod(
                    &loop, [l = &loop] { l->quit(); }, Qt::QueuedConnection);
            }
        } quit{loop};
        return work();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return done.get();
}

// As run_off_loop, for work that reports how far it has come: `work(p)` reports on its own
// thread through `p`, and `report` hears the latest count on the event thread every 50 ms, so
// that a progress dialog shows and paints as it would for work on the event thread. What
// `report` throws (RunCancelled) is thrown to the work at its next report, and from here once
// the work has ended.
template <class Work>
auto run_off_loop_reporting(const Progress& report, Work work) -> decltype(work(Progress{})) {
    // the count as one word, so that `done` is never read against another `total`
    std::atomic<unsigned long long> count{0};
    const auto pack = [](std::size_t done, std::size_t total) {
        return static_cast<unsigned long long>(std::min<std::size_t>(done, 0xffffffffu)) << 32 |
               std::min<std::size_t>(total, 0xffffffffu);
    };
    std::exception_ptr thrown;  // set before `stop`
    std::atomic<bool> stop{false};
    QTimer relay;
    relay.setInterval(50);
    QObject::connect(&relay, &QTimer::timeout, [&] {
        const unsigned long long c = count.load();
        if (stop.load() || !report || !(c & 0xffffffffu)) return;
        try {
            report(c >> 32, c & 0xffffffffu);
        } catch (...) {
            thrown = std::current_exception();
            stop.store(true);
            relay.stop();
        }
    });
    relay.start();
    auto result = run_off_loop([&, work = std::move(work)]() mutable {
        return work(Progress([&](std::size_t done, std::size_t total) {
            if (stop.load()) std::rethrow_exception(thrown);
            count.store(pack(done, total));
        }));
    });
    if (stop.load()) std::rethrow_exception(thrown);
    return result;
}

}  // namespace tovarin
