// The per-treatment fits on several threads: the same results, in the same order, and the same
// failure as on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/probit/probit.h"
#include "platform/worker_threads.h"

using namespace tovarin;

namespace {

// 40 treatments of 6 doses; `single_dose` lists treatments given one dose only (no slope).
DoseTable treatments(const std::vector<int>& single_dose = {}) {
    std::vector<Cell> label;
    std::vector<double> dose, n, dead;
    for (int t = 0; t < 40; ++t) {
        const bool one = std::find(single_dose.begin(), single_dose.end(), t) != single_dose.end();
        for (int d = 0; d < 6; ++d) {
            label.emplace_back("T" + std::to_string(t));
            dose.push_back(one ? 4.0 : double(1 << d));
            n.push_back(20);
            dead.push_back((d * 3 + t) % 19 + 1);
        }
    }
    DoseTable df;
    df.add_column(Column::mixed("treatment", label));
    df.add_column(Column::real("dose", dose));
    df.add_column(Column::real("n", n));
    df.add_column(Column::real("dead", dead));
    return df;
}

std::string failure(const DoseTable& df) {
    try {
        compute_probit_glm(df);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

struct ThreadsGuard {
    ~ThreadsGuard() { set_worker_threads(1); }
};

}  // namespace

TEST(WorkerThreads, ResultsAndOrderDoNotDependOnTheThreadCount) {
    ThreadsGuard guard;
    const DoseTable df = treatments();
    set_worker_threads(1);
    const ProbitRun one = compute_probit_glm(df);
    const std::string first_failure = failure(treatments({31, 7}));
    for (int threads : {2, 5, 16}) {
        SCOPED_TRACE(threads);
        set_worker_threads(threads);
        const ProbitRun many = compute_probit_glm(df);
        ASSERT_EQ(many.results.size(), one.results.size());
        auto a = one.results.begin();
        for (auto b = many.results.begin(); b != many.results.end(); ++a, ++b) {
            EXPECT_EQ(a->first, b->first);
            EXPECT_EQ(a->second.fit.coefficients, b->second.fit.coefficients);
            EXPECT_EQ(a->second.fit.covariance, b->second.fit.covariance);
            const LcTables la = lc_tables_of(a->second), lb = lc_tables_of(b->second);
            ASSERT_EQ(la.dose.size(), 35u);
            for (std::size_t k = 0; k < la.dose.size(); ++k)
                EXPECT_EQ(la.dose[k].ci_hi, lb.dose[k].ci_hi);
        }
        for (std::size_t i = 0; i < one.tox_df.rows(); ++i)
            for (std::size_t c = 0; c < one.tox_df.columns.size(); ++c)
                EXPECT_EQ(cell_text(one.tox_df.columns[c].cell(i)),
                          cell_text(many.tox_df.columns[c].cell(i)));
        // the failure named is that of the first failing treatment in label order (T31 < T7)
        EXPECT_EQ(failure(treatments({31, 7})), first_failure);
    }
    EXPECT_NE(first_failure.find("'T31'"), std::string::npos) << first_failure;
}

// The progress of the fits: counts that never go back, end at the number of treatments, and
// are all told on the calling thread, however many threads fit.
TEST(WorkerThreads, ProgressIsMonotoneEndsAtTotalOnTheCallingThread) {
    ThreadsGuard guard;
    const DoseTable df = treatments();
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        set_worker_threads(threads);
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        bool other_thread = false;
        const auto caller = std::this_thread::get_id();
        const ProbitRun run = compute_probit_glm(df, {}, [&](std::size_t done, std::size_t total) {
            if (std::this_thread::get_id() != caller) other_thread = true;
            calls.emplace_back(done, total);
        });
        EXPECT_FALSE(other_thread);
        ASSERT_FALSE(calls.empty());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, 40u);
            if (i > 0) {
                EXPECT_GT(calls[i].first, calls[i - 1].first);
            }
        }
        EXPECT_EQ(calls.back().first, 40u);
        if (threads == 1) {
            EXPECT_EQ(calls.size(), 40u);  // one call per treatment
        }
        EXPECT_EQ(run.results.size(), 40u);
    }
}

// Work that itself runs on several threads (a large fit among the treatments) and calls from
// two threads at once: every index done exactly once.
TEST(WorkerThreads, NestedAndConcurrentCallsDoEveryIndexOnce) {
    ThreadsGuard guard;
    set_worker_threads(4);
    std::vector<std::atomic<int>> seen(12 * 10);
    auto nested = [&] {
        for_each_index(12, [&](std::size_t outer) {
            for_each_index(10, [&](std::size_t inner) { ++seen[outer * 10 + inner]; });
        });
    };
    std::thread other(nested);
    nested();
    other.join();
    for (const auto& s : seen) EXPECT_EQ(s.load(), 2);
    // a failure inside the pool's work still comes back to the caller
    EXPECT_THROW(for_each_index(8,
                                [](std::size_t i) {
                                    if (i == 5) throw EngineError("five");
                                }),
                 EngineError);
}
