// Work run off the event loop: on a thread of its own, while the loop goes on, with its result
// or its failure handed back.

#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/shell/off_loop.h"

using namespace tovarin;

class TestOffLoop : public QObject {
    Q_OBJECT
  private slots:
    void work_runs_beside_the_event_loop();
    void a_failure_reaches_the_caller();
};

void TestOffLoop::work_runs_beside_the_event_loop() {
    // the timer can fire only while the loop runs: the work waits for it (a minute at most,
    // so that a loop held still fails the test instead of hanging it)
    std::atomic<bool> fired{false};
    QTimer::singleShot(0, [&fired] { fired = true; });
    const auto gui = std::this_thread::get_id();
    const auto [thread, saw_timer] = run_off_loop([&fired] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!fired && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::pair{std::this_thread::get_id(), fired.load()};
    });
    QVERIFY(thread != gui);
    QVERIFY(saw_timer);
    // work done at once ends the loop as well
    QCOMPARE(run_off_loop([] { return 7; }), 7);
}

void TestOffLoop::a_failure_reaches_the_caller() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             run_off_loop([]() -> int { throw std::runtime_error("no"); }));
}

QTEST_MAIN(TestOffLoop)
#include "tst_off_loop.moc"
