// The bootstrap's progress inside a treatment: reports at batches of resamples, heard only on
// the thread that listens, and a Cancel thrown from a report (RunCancelled) passing through
// every handler of the engine's failures, so that a cancelled run is never taken for a failed
// treatment or a failed model.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/probit/probit.h"
#include "engine/session/model_table.h"
#include "engine/session/time_course.h"
#include "platform/progress.h"
#include "platform/worker_threads.h"

using namespace tovarin;

namespace {

struct ThreadsGuard {
    ~ThreadsGuard() { set_worker_threads(1); }
};

// `count` treatments of six doses, with `controls` a control group (dose 0) first; with
// `time`, each read at 24 and 48 h.
DoseTable treatments(int count, bool time = false, bool controls = false) {
    const double dose[] = {0, 1, 2, 4, 8, 16, 32}, dead[] = {3, 2, 7, 14, 23, 28, 30};
    std::vector<Cell> t, d, n, k, h;
    for (int i = 0; i < count; ++i)
        for (double hours : time ? std::vector<double>{24, 48} : std::vector<double>{0})
            for (int j = controls ? 0 : 1; j < 7; ++j) {
                t.emplace_back(std::string("T") + std::to_string(i));
                d.emplace_back(dose[j]);
                n.emplace_back(30.0);
                k.emplace_back(hours == 24 ? dead[j] / 2 : dead[j]);
                h.emplace_back(hours);
            }
    DoseTable df;
    df.add_column(Column::mixed("treatment", t));
    df.add_column(Column::mixed("dose", d));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", k));
    if (time) df.add_column(Column::mixed("time", h));
    return df;
}

MethodChoices bootstrap(int resamples) {
    MethodChoices m;
    m.limits = LimitsMethod::Bootstrap;
    m.boot_resamples = resamples;
    m.boot_seed = 7;
    return m;
}

}  // namespace

// A treatment of many resamples reports between its batches, in order, on the listening
// thread only; the limits are those of a run that nobody listens to.
TEST(BootstrapProgress, ReportsBetweenBatchesOnTheListeningThread) {
    ThreadsGuard guard;
    const DoseTable df = treatments(1);
    const ProbitRun quiet = compute_probit_glm(df, bootstrap(20000));
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        set_worker_threads(threads);
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        bool other_thread = false;
        const auto caller = std::this_thread::get_id();
        ProbitRun heard;
        {
            const WithinListener listen([&](std::size_t done, std::size_t total) {
                if (std::this_thread::get_id() != caller) other_thread = true;
                calls.emplace_back(done, total);
            });
            heard = compute_probit_glm(df, bootstrap(20000));
        }
        EXPECT_FALSE(other_thread);
        ASSERT_GE(calls.size(), 5u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, 20000u);
            EXPECT_LT(calls[i].first, 20000u);
            if (i > 0) {
                EXPECT_GT(calls[i].first, calls[i - 1].first);
            }
        }
        EXPECT_EQ(heard.results.at("T0").LC50, quiet.results.at("T0").LC50);
        // the listener is gone with its scope
        calls.clear();
        compute_probit_glm(df, bootstrap(20000));
        EXPECT_TRUE(calls.empty());
    }
}

// Every way in which a run may be cancelled ends it with RunCancelled, never with a failure,
// a treatment reported as not fitted or a model row that says it failed.
TEST(BootstrapProgress, CancelPassesThroughEveryFailureHandler) {
    ThreadsGuard guard;
    struct Case {
        const char* name;
        int threads;
        bool from_within;  // thrown by the report inside a treatment, else by the run's
        std::function<void(const Progress&)> run;
    };
    const DoseTable four = treatments(4), readings = treatments(2, true),
                    with_controls = treatments(2, false, true);
    MethodChoices go_on = bootstrap(20000), automatic = bootstrap(20000),
                  natural = bootstrap(20000);
    natural.natural = NaturalMortality::Estimate;
    natural.on_failure = OnFailure::Continue;
    go_on.on_failure = OnFailure::Continue;
    automatic.estimation = EstimationMethod::Auto;
    const std::vector<Case> cases = {
        {"stop the analysis", 1, true,
         [&](const Progress& p) { compute_probit_glm(four, bootstrap(20000), p); }},
        {"report it and go on", 1, true,
         [&](const Progress& p) { compute_probit_glm(four, go_on, p); }},
        {"automatic method", 1, true,
         [&](const Progress& p) { compute_probit_glm(four, automatic, p); }},
        {"on four threads", 4, true,
         [&](const Progress& p) { compute_probit_glm(four, go_on, p); }},
        {"run's report, four threads", 4, false,
         [&](const Progress& p) { compute_probit_glm(four, go_on, p); }},
        {"whole models: natural mortality estimated", 1, true,
         [&](const Progress& p) { compute_probit_glm(with_controls, natural, p); }},
        {"models", 1, true, [&](const Progress& p) { model_table(four, bootstrap(20000), p); }},
        {"time course", 1, true,
         [&](const Progress&) {
             run_time_course(readings, TimeColumn{"time", "h"}, TimeAnalysis::Lc, go_on);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_worker_threads(c.threads);
        int reports = 0;
        const auto cancel = [&](std::size_t, std::size_t) {
            ++reports;
            throw RunCancelled{};
        };
        const WithinListener listen(c.from_within ? Progress(cancel) : Progress());
        bool cancelled = false;
        try {
            c.run(c.from_within ? Progress() : Progress(cancel));
        } catch (const RunCancelled&) {
            cancelled = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed instead: " << e.what();
        }
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(reports, 1);
    }
}
