#pragma once
// Hand-filled analysis records for the report tests (no fitting involved).

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/joint/combined.h"
#include "engine/joint/ratios.h"
#include "engine/probit/probit.h"

namespace tovarin::samples {

inline const std::vector<double>& levels() {
    static const std::vector<double> p = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09,
                                          0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                          0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.91,
                                          0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 0.99};
    return p;
}

// A treatment whose every printed field has a distinct, easily checked text.
inline TreatmentResult treatment(const std::string& label) {
    TreatmentResult r;
    r.treatment = label;
    r.n_obs = 5;
    r.trials = 100;
    r.loglik = -45.678912;
    r.pearson_chi2 = 3.2145;
    r.gof_df = 3;
    r.gof_p_pearson = 0.35963;
    r.lr_stat = 3.301;
    r.gof_p_lr = 0.3475;
    r.params_table[0] = {"Intercept", 1, -2.0, 0.3, -2.588, -1.412, 44.444444, 1e-11};
    r.params_table[1] = {"Log10(dose)", 1, 2.5, 0.2, 2.108, 2.892, 156.25, 0.012345};
    for (std::size_t i = 0; i < levels().size(); ++i) {
        const double k = static_cast<double>(i);
        r.lc_table_log.push_back({levels()[i], 0.1 + 0.01 * k, 0.05 + 0.01 * k, 0.15 + 0.01 * k});
        r.lc_table_dose.push_back({levels()[i], 1.5 + k, 1.25 + k, 1.75 + k});
    }
    return r;
}

inline CombinedFit combo_with_tests() {
    CombinedFit c;
    c.tests = CombinedTests{{2, 1.23456, 0.5394}, {4, 25.5, 3e-5}};
    return c;
}

inline RatioTable ratio_rows(std::size_t count) {
    RatioTable t;
    for (std::size_t i = 0; i < count; ++i)
        t.push_back({50, "A", "T" + std::to_string(i + 1), 1.5, 1.25, 1.75, METHOD_FIELLER,
                     NOTE_FIELLER, ""});
    return t;
}

}  // namespace tovarin::samples
