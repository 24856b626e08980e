// The per-treatment choice among the fit, trimmed Spearman–Kärber and the binomial interval
// (the EPA flowchart), with a stand-in for the fit so that each branch is reached on purpose.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/probit/method_cascade.h"

using namespace tovarin;

namespace {

std::vector<DoseGroup> groups(const std::vector<double>& dead) {
    std::vector<DoseGroup> g;
    for (std::size_t i = 0; i < dead.size(); ++i)
        g.push_back({std::pow(2.0, static_cast<double>(i)), 10, dead[i]});
    return g;
}

// What the stand-in fit does: fail, or give a fit with this Pearson p and limits that exist
// or not.
struct Fit {
    bool fails = false;
    double p = 0.5;
    bool limits_absent = false;
};

}  // namespace

TEST(MethodCascade, AutomaticFollowsTheFlowchartAndSaysWhy) {
    struct Case {
        const char* what;
        std::vector<double> dead;
        Fit fit;
        LimitsMethod limits;
        const char* method;  // "ml", "tsk", "binomial"
        const char* reason;
        bool fit_called;
    } cases[] = {
        {"adequate fit",
         {1, 3, 6, 9},
         {},
         LimitsMethod::Wald,
         "ml",
         "ML: 4 partial mortalities, Pearson p = 0.5000",
         true},
        {"p = 0.05 is adequate",
         {1, 3, 6, 9},
         {false, 0.05},
         LimitsMethod::Wald,
         "ml",
         "ML: 4 partial mortalities, Pearson p = 0.0500",
         true},
        {"lack of fit",
         {1, 3, 6, 9},
         {false, 0.01},
         LimitsMethod::Wald,
         "tsk",
         "TSK: lack of fit (Pearson p = 0.0100)",
         true},
        {"fiducial limits take the lack of fit",
         {1, 3, 6, 9},
         {false, 0.01},
         LimitsMethod::Fiducial,
         "ml",
         "ML: 4 partial mortalities, Pearson p = 0.0100",
         true},
        {"no fiducial limits",
         {1, 3, 6, 9},
         {false, 0.01, true},
         LimitsMethod::Fiducial,
         "tsk",
         "TSK: the fiducial limits do not exist",
         true},
        {"no fit",
         {1, 3, 6, 9},
         {true},
         LimitsMethod::Wald,
         "tsk",
         "TSK: no maximum likelihood fit (no slope)",
         true},
        {"one partial",
         {0, 0, 5, 10},
         {},
         LimitsMethod::Wald,
         "tsk",
         "TSK: only one partial mortality",
         false},
        {"none partial",
         {0, 0, 10, 10},
         {},
         LimitsMethod::Wald,
         "binomial",
         "binomial method: no partial mortality",
         false},
        // below 50 % throughout: no line-free estimate, so the inadequate fit stays
        {"fit kept",
         {0, 1, 2, 4},
         {false, 0.01},
         LimitsMethod::Wald,
         "ml",
         "ML: lack of fit (Pearson p = 0.0100); Spearman\u2013K\u00e4rber needs mortalities on "
         "both sides of 50 %; they run from 0 % to 40 % after smoothing",
         true},
    };
    for (const Case& c : cases) {
        MethodChoices m;
        m.estimation = EstimationMethod::Auto;
        m.limits = c.limits;
        bool called = false;
        const CascadeOutcome o = cascade_treatment(groups(c.dead), 0, m, [&] {
            called = true;
            if (c.fit.fails) throw EngineError("Treatment 'X': no slope");
            TreatmentResult r;
            r.gof_p_pearson = c.fit.p;
            r.limits_absent = c.fit.limits_absent;
            return r;
        });
        EXPECT_EQ(called, c.fit_called) << c.what;
        const std::string method = o.fit ? "ml" : o.estimate->binomial ? "binomial" : "tsk";
        EXPECT_EQ(method, c.method) << c.what;
        EXPECT_EQ(o.method_reason, c.reason) << c.what;
    }
}

TEST(MethodCascade, SpearmanKarberNeverFitsAndNamesWhatFails) {
    MethodChoices m;
    m.estimation = EstimationMethod::Tsk;
    const auto never = []() -> TreatmentResult {
        ADD_FAILURE() << "the fit was tried under tsk";
        return {};
    };
    const CascadeOutcome tsk = cascade_treatment(groups({1, 3, 6, 9}), 0, m, never);
    ASSERT_TRUE(tsk.estimate);
    EXPECT_FALSE(tsk.estimate->binomial);
    EXPECT_EQ(tsk.method_reason, "TSK: the chosen method");
    const CascadeOutcome bin = cascade_treatment(groups({0, 10}), 0, m, never);
    ASSERT_TRUE(bin.estimate);
    EXPECT_TRUE(bin.estimate->binomial);
    EXPECT_DOUBLE_EQ(bin.estimate->LC50[0], std::sqrt(2.0));
    // neither applies: the treatment fails with Spearman–Kärber's reason
    EXPECT_THROW(cascade_treatment(groups({0, 1, 2, 4}), 0, m, never), EngineError);
    // nothing at all under auto says both
    m.estimation = EstimationMethod::Auto;
    try {
        cascade_treatment(groups({0, 0, 0, 4}), 0, m, never);
        ADD_FAILURE() << "no method applies";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("only one partial mortality; Spearman", 0), 0u)
            << e.what();
    }
}
