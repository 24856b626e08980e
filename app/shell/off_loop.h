#pragma once
// Work that would hold the window still, run on a thread of its own while the event loop goes
// on painting; input waits until the work is done, so nothing it reads changes under it.

#include <QEventLoop>
#include <QMetaObject>
#include <future>
#include <utility>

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

}  // namespace tovarin
