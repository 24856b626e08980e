// Quasi-complete separation with very large groups: every group 0% below one dose and 100%
// above it, one partial group at that dose. No maximum likelihood estimate exists (the line can
// pivot through the partial group and steepen for ever), yet the deviance sinks to its rounding
// floor within a few steps, where a step shortened by halving, or no lowering step at all, once
// passed for convergence and a fit was returned.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/glm/engine_error.h"
#include "engine/glm/glm.h"

using namespace tovarin;

namespace {

struct Groups {
    const char* what;
    std::vector<double> log10dose, n, dead;
};

}  // namespace

TEST(GlmSeparation, LargeGroupsAtTheRoundingFloorHaveNoEstimate) {
    const Groups cases[] = {
        {"14 groups, partial group of 55,259 at the boundary",
         {-2.0547501821151872, -1.8552446928660551, -1.4946878914793418, -1.1708190920150694,
          -0.92224172867728904, -0.5796392983215114, -0.26814477968183847, -0.0068212113482998098,
          0.33580210859793014, 0.59593154816398108, 0.94608301640493253, 1.2407289146674081,
          1.5375176343894947, 1.7898570520504693},
         {84015, 88858, 26173, 72218, 97538, 4414, 40492, 55259, 47138, 79940, 32819, 37774, 80637,
          22713},
         {0, 0, 0, 0, 0, 0, 0, 2753, 47138, 79940, 32819, 37774, 80637, 22713}},
        {"4 groups, partial group of 58,863 at the boundary",
         {-0.6216566280821203, -0.30969159376906064, 0.00728548253653084, 0.28423674123971393},
         {80113, 44453, 58863, 40117},
         {0, 0, 42340, 40117}},
    };
    for (const auto& k : cases) {
        const auto m = static_cast<Eigen::Index>(k.n.size());
        Eigen::MatrixXd X(m, 2);
        Eigen::VectorXd y(m), w(m);
        for (Eigen::Index i = 0; i < m; ++i) {
            X(i, 0) = 1.0;
            X(i, 1) = k.log10dose[i];
            w[i] = k.n[i];
            y[i] = k.dead[i] / k.n[i];
        }
        try {
            const GlmFit fit = fit_probit_glm(y, X, {"const", "log10dose"}, w);
            ADD_FAILURE() << k.what << ": returned a fit, slope " << fit.coefficients[1]
                          << ", deviance " << fit.deviance;
        } catch (const EngineError& e) {
            EXPECT_NE(std::string(e.what()).find("maximum likelihood estimate does not exist"),
                      std::string::npos)
                << k.what << ": " << e.what();
        }
    }
}
