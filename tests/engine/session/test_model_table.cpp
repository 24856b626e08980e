// Models ranked by AIC: each treatment's log-likelihood (with its binomial coefficients),
// parameters, AIC, Pearson chi-square and p, largest |Pearson residual| and LC50 under the three
// links, with and without natural mortality, against R's glm (fixtures/model_table_reference.R);
// the differences, weights, the overall sums and the held run's mark from those values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "engine/session/model_table.h"
#include "tests/engine/dose_columns.h"
#include "tests/engine/fixture_json.h"

using namespace tovarin;
using tovarin::testing::expect_rel;
using tovarin::testing::load_fixture;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A: own controls with deaths; B: none; C: own controls without a death.
DoseTable three_treatments() {
    struct Row {
        const char* t;
        double dose, n, dead;
    };
    const std::vector<Row> rows = {{"A", 1, 20, 3},   {"A", 2, 20, 5},   {"A", 4, 20, 9},
                                   {"A", 8, 20, 13},  {"A", 16, 20, 17}, {"A", 32, 20, 19},
                                   {"A", 0, 40, 3},   {"B", 1, 25, 2},   {"B", 2, 25, 6},
                                   {"B", 4, 25, 12},  {"B", 8, 25, 19},  {"B", 16, 25, 24},
                                   {"C", 0.5, 30, 1}, {"C", 1, 30, 5},   {"C", 2, 30, 13},
                                   {"C", 4, 30, 22},  {"C", 8, 30, 28},  {"C", 0, 30, 0}};
    std::vector<Cell> t, d, n, k;
    for (const Row& r : rows) {
        t.emplace_back(std::string(r.t));
        d.emplace_back(r.dose);
        n.emplace_back(r.n);
        k.emplace_back(r.dead);
    }
    return tovarin::testing::dose_columns(std::move(t), std::move(d), std::move(n), std::move(k));
}

double real_or_inf(const nlohmann::json& v, double inf) {
    return v.is_null() ? inf : v.get<double>();
}

}  // namespace

TEST(ModelTable, MatchesRGlmPerTreatmentAndModel) {
    const auto f = load_fixture("model_table_reference.json");
    const ModelTable table = model_table(three_treatments(), MethodChoices{});
    // A and C six models each, B three, then six overall
    ASSERT_EQ(table.rows.size(), 6u + 3u + 6u + 6u);
    std::map<std::string, std::vector<const ModelRow*>> by_treatment;
    for (const ModelRow& row : table.rows) {
        SCOPED_TRACE(row.treatment + " " + model_name(row));
        ASSERT_TRUE(row.failure.empty()) << row.failure;
        by_treatment[row.treatment].push_back(&row);
        if (row.treatment == MODELS_OVERALL) continue;
        const auto& want = f.at(row.treatment + " " + model_name(row));
        const double loglik = real_or_inf(want["loglik"], -kInf);
        if (std::isinf(loglik)) {
            EXPECT_EQ(row.loglik, -kInf);
            EXPECT_EQ(row.aic, kInf);
            EXPECT_EQ(row.weight, 0.0);
        } else {
            expect_rel(row.loglik, loglik, 1e-6, "loglik");
            expect_rel(row.aic, want["aic"].get<double>(), 1e-6, "aic");
        }
        EXPECT_EQ(row.parameters, want["parameters"].get<int>());
        expect_rel(row.pearson_chi2, want["pearson_chi2"].get<double>(), 1e-6, "pearson");
        EXPECT_EQ(row.pearson_df, want["pearson_df"].get<int>());
        expect_rel(row.pearson_p, want["pearson_p"].get<double>(), 1e-6, "p");
        expect_rel(row.max_residual, want["max_residual"].get<double>(), 1e-6, "residual");
        ASSERT_TRUE(row.LC50.has_value());
        expect_rel((*row.LC50)[0], want["lc50"].get<double>(), 1e-6, "LC50");
        EXPECT_LT((*row.LC50)[1], (*row.LC50)[0]);
        EXPECT_GT((*row.LC50)[2], (*row.LC50)[0]);
    }
    // Akaike's weights from R's AIC values; the smallest AIC has difference 0
    for (const auto& [label, rows] : by_treatment) {
        SCOPED_TRACE(label);
        double best = kInf, total = 0;
        std::vector<double> aic;
        for (const ModelRow* row : rows) {
            double a = 0;
            if (label == MODELS_OVERALL) {
                // the sum of the treatments' separate fits, A and C with C where it is estimated
                double ll = 0;
                int k = 0;
                for (const char* t : {"A", "B", "C"}) {
                    const std::string name = std::string(row->link.name()) +
                                             (row->natural && std::string(t) != "B" ? " + C" : "");
                    const auto& want = f.at(std::string(t) + " " + name);
                    ll += real_or_inf(want["loglik"], -kInf);
                    k += want["parameters"].get<int>();
                }
                EXPECT_EQ(row->parameters, k);
                a = std::isinf(ll) ? kInf : -2 * ll + 2 * k;
                if (std::isfinite(a)) expect_rel(row->aic, a, 1e-6, "overall aic");
                EXPECT_FALSE(row->LC50.has_value());
            } else {
                a = real_or_inf(f.at(label + " " + model_name(*row))["aic"], kInf);
            }
            aic.push_back(a);
            best = std::min(best, a);
        }
        for (double a : aic) total += std::isfinite(a) ? std::exp(-0.5 * (a - best)) : 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!std::isfinite(aic[i])) continue;
            expect_rel(rows[i]->delta_aic, aic[i] - best, 1e-6, "delta");
            expect_rel(rows[i]->weight, std::exp(-0.5 * (aic[i] - best)) / total, 1e-6, "weight");
        }
    }
}

TEST(ModelTable, MarksTheHeldRunsModel) {
    struct Case {
        const char* name;
        LinkKind link;
        NaturalMortality natural;
        // the marked model of A (own controls), B (none) and overall
        const char *a, *b, *overall;
    };
    const std::vector<Case> cases = {
        {"default", LinkKind::Probit, NaturalMortality::Ignore, "probit", "probit", "probit"},
        {"logit, C estimated", LinkKind::Logit, NaturalMortality::Estimate, "logit + C", "logit",
         "logit + C"},
        // C fixed at the controls' rate is none of the models
        {"Abbott", LinkKind::Cloglog, NaturalMortality::Abbott, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodChoices m;
        m.link = Link(c.link);
        m.natural = c.natural;
        const ModelTable table = model_table(three_treatments(), m);
        std::map<std::string, std::string> marked;
        for (const ModelRow& row : table.rows) {
            if (!row.held) continue;
            EXPECT_FALSE(marked.count(row.treatment)) << "two marks for " << row.treatment;
            marked[row.treatment] = model_name(row);
        }
        EXPECT_EQ(marked["A"], c.a);
        EXPECT_EQ(marked["B"], c.b);
        EXPECT_EQ(marked[MODELS_OVERALL], c.overall);
    }
}
