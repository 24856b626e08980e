// Joint full / parallel / common probit models and their likelihood-ratio tests, checked
// against R's glm on the same data (fixtures/combined_reference.R).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/glm/engine_error.h"
#include "engine/joint/combined.h"
#include "tests/engine/combined_fixture.h"

using namespace tovarin;
using tovarin::testing::fixture_table;
using tovarin::testing::load_fixture;
using tovarin::testing::number;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> expected_columns(const std::vector<std::string>& levels, bool dummies,
                                          bool interactions) {
    std::vector<std::string> cols{"const", "log10dose"};
    for (std::size_t j = 1; dummies && j < levels.size(); ++j) cols.push_back("tr_" + levels[j]);
    for (std::size_t j = 1; interactions && j < levels.size(); ++j)
        cols.push_back("tr_" + levels[j] + ":log10dose");
    return cols;
}

void expect_test(const LrtTest& t, const nlohmann::json& tests, int offset) {
    EXPECT_EQ(t.df, static_cast<int>(number(tests.at(offset))));
    EXPECT_NEAR(t.D, number(tests.at(offset + 1)), 1e-6);
    EXPECT_NEAR(t.p, number(tests.at(offset + 2)), 1e-6);
}

class CombinedAgainstR : public ::testing::TestWithParam<const char*> {};

TEST_P(CombinedAgainstR, LevelsDesignsDeviancesAndTests) {
    const auto f = load_fixture(GetParam());
    const DoseTable df = fixture_table(f);
    const auto levels = f.at("levels").get<std::vector<std::string>>();

    for (bool adjust : {false, true}) {
        SCOPED_TRACE(adjust ? "adjusted by g" : "not adjusted");
        const CombinedFit c = fit_combined_models(df, std::string("treatment"), adjust);
        EXPECT_EQ(c.levels, levels);
        const auto parallel_cols = expected_columns(levels, true, false);
        EXPECT_EQ(c.dummies_cols,
                  std::vector<std::string>(parallel_cols.begin() + 2, parallel_cols.end()));
        EXPECT_NEAR(c.g, number(f.at("g")), 1e-6 * std::max(1.0, number(f.at("g"))));

        ASSERT_EQ(c.models.size(), 3u);
        const std::map<std::string, std::pair<bool, bool>> shapes{
            {"full", {true, true}}, {"parallel", {true, false}}, {"common", {false, false}}};
        for (const auto& [name, shape] : shapes) {
            SCOPED_TRACE(name);
            const ModelFit& m = c.models.at(name);
            const auto cols = expected_columns(levels, shape.first, shape.second);
            EXPECT_EQ(m.fit.columns, cols);
            EXPECT_EQ(m.X.rows(), static_cast<Eigen::Index>(df.rows()));
            EXPECT_EQ(m.X.cols(), static_cast<Eigen::Index>(cols.size()));
            EXPECT_NEAR(m.fit.deviance, number(f.at("deviance").at(name)), 1e-6);
            if (!f.contains("models")) continue;  // R leaves aliased coefficients NA
            const auto& r = f.at("models").at(name);
            const auto rcols = r.at("columns").get<std::vector<std::string>>();
            for (std::size_t i = 0; i < rcols.size(); ++i) {
                const int a = m.fit.index_of(rcols[i]);
                ASSERT_GE(a, 0) << rcols[i];
                EXPECT_NEAR(m.fit.coefficients[a], number(r.at("coefficients").at(i)), 1e-5)
                    << rcols[i];
                for (std::size_t j = 0; j < rcols.size(); ++j) {
                    const int b = m.fit.index_of(rcols[j]);
                    EXPECT_NEAR(m.fit.cov(a, b), number(r.at("covariance").at(i).at(j)), 1e-5)
                        << rcols[i] << " x " << rcols[j];
                }
            }
        }

        ASSERT_TRUE(c.tests.has_value());
        const auto& tests = f.at(adjust ? "tests_adjusted" : "tests");
        expect_test(c.tests->parallelism, tests, 0);
        expect_test(c.tests->equality, tests, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CombinedAgainstR,
                         ::testing::Values("combined_budworm.json", "combined_three.json",
                                           "combined_nan_level.json", "combined_tr_prefix.json",
                                           "combined_single_dose.json",
                                           "combined_overdispersed.json", "combined_nine.json",
                                           "combined_nine_single_dose.json"));

TEST(CombinedDesign, WideDesignsAreFittedFromTheirRowLists) {
    // Nine levels: the full and parallel fits hold their covariance as the factor of the
    // information, except where the design is rank-deficient (L4 at one dose).
    for (const auto& [file, full_rank] :
         {std::pair{"combined_nine.json", 18}, std::pair{"combined_nine_single_dose.json", 17}}) {
        SCOPED_TRACE(file);
        const CombinedFit c =
            fit_combined_models(fixture_table(load_fixture(file)), std::string("treatment"));
        const GlmFit& full = c.models.at("full").fit;
        EXPECT_EQ(full.rank, full_rank);
        EXPECT_EQ(full.covariance_factor != nullptr, full_rank == 18);
        EXPECT_NE(c.models.at("parallel").fit.covariance_factor, nullptr);
        EXPECT_EQ(c.models.at("common").fit.covariance_factor, nullptr);
    }
}

TEST(CombinedDesign, DummyAndInteractionValuesFollowTheLevel) {
    const auto f = load_fixture("combined_nan_level.json");  // levels A, nan, x
    const DoseTable df = fixture_table(f);
    const CombinedFit c = fit_combined_models(df, std::string("treatment"));
    const JointDesign& X = c.models.at("full").X;
    const Column& x = *df.column("log10dose");
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        const bool is_nan = df.column("treatment")->missing(i);
        const bool is_x = !is_nan && std::get<std::string>(df.column("treatment")->cell(i)) == "x";
        EXPECT_EQ(X(i, 0), 1.0);
        EXPECT_EQ(X(i, 1), x.reals[i]);
        EXPECT_EQ(X(i, 2), is_nan ? 1.0 : 0.0);  // tr_nan
        EXPECT_EQ(X(i, 3), is_x ? 1.0 : 0.0);    // tr_x
        EXPECT_EQ(X(i, 4), is_nan ? x.reals[i] : 0.0);
        EXPECT_EQ(X(i, 5), is_x ? x.reals[i] : 0.0);
    }
}

TEST(CombinedLevels, RealTreatmentValuesAreLabelledLikeTreatments) {
    // The nan-level data with the treatment as a real column: x -> 10, A -> 2, missing stays.
    const auto f = load_fixture("combined_nan_level.json");
    DoseTable df = fixture_table(f);
    std::vector<double> tr;
    for (const auto& t : f.at("treatment"))
        tr.push_back(t.is_null() ? NaN : (t.get<std::string>() == "x" ? 10.0 : 2.0));
    df.columns[0] = Column::real("treatment", tr);
    const CombinedFit c = fit_combined_models(df, std::string("treatment"));
    EXPECT_EQ(c.levels, (std::vector<std::string>{"10.0", "2.0", "nan"}));
    EXPECT_EQ(c.dummies_cols, (std::vector<std::string>{"tr_2.0", "tr_nan"}));
    // The same grouping as in R, only another baseline: the deviances do not change.
    for (const char* m : {"full", "parallel", "common"})
        EXPECT_NEAR(c.models.at(m).fit.deviance, number(f.at("deviance").at(m)), 1e-6) << m;
}

TEST(CombinedCleaning, TextColumnsAndOutOfRangeRowsAreCleanedAgain) {
    // The budworm rows with n as text "20,0", plus rows that the cleaning must drop.
    const auto f = load_fixture("combined_budworm.json");
    const DoseTable clean = fixture_table(f);
    std::vector<Cell> tr, n, dead;
    std::vector<double> x;
    for (std::size_t i = 0; i < clean.rows(); ++i) {
        tr.push_back(clean.column("treatment")->cell(i));
        n.emplace_back(std::string("20,0"));
        dead.push_back(clean.column("dead")->cell(i));
        x.push_back(clean.column("log10dose")->reals[i]);
    }
    auto junk = [&](Cell nn, Cell dd, double xx) {
        tr.emplace_back(std::string("female"));
        n.push_back(std::move(nn));
        dead.push_back(std::move(dd));
        x.push_back(xx);
    };
    junk(std::string("abc"), std::int64_t{1}, 0.3);      // n unreadable
    junk(std::string("10"), std::int64_t{11}, 0.3);      // dead > n
    junk(std::string("0"), std::int64_t{0}, 0.3);        // n = 0
    junk(std::string("10"), std::int64_t{-1}, 0.3);      // dead < 0
    junk(std::string("10"), std::monostate{}, 0.3);      // dead missing
    junk(std::string("10"), std::int64_t{2}, NaN);       // log10dose missing
    junk(std::monostate{}, std::int64_t{2}, 0.3);        // n missing
    junk(std::string("10"), std::int64_t{2}, INFINITY);  // not a finite number
    DoseTable df;
    df.add_column(Column::mixed("treatment", tr));
    df.add_column(Column::mixed("n", n));
    df.add_column(Column::mixed("dead", dead));
    df.add_column(Column::real("log10dose", x));

    const CombinedFit c = fit_combined_models(df, std::string("treatment"));
    EXPECT_EQ(c.models.at("full").X.rows(), 12);
    EXPECT_NEAR(c.models.at("full").fit.deviance, number(f.at("deviance").at("full")), 1e-6);
    EXPECT_NEAR(c.models.at("common").fit.deviance, number(f.at("deviance").at("common")), 1e-6);
    EXPECT_EQ(df.rows(), 20u);  // the caller's table is left as it was
}

TEST(CombinedReduced, NoTreatmentColumnGivesTheReducedRecord) {
    const DoseTable df = fixture_table(load_fixture("combined_budworm.json"));
    const CombinedFit c = fit_combined_models(df, std::nullopt, true);
    EXPECT_EQ(c.g, 1.0);
    EXPECT_TRUE(c.models.empty());
    EXPECT_FALSE(c.tests.has_value());
    EXPECT_TRUE(c.levels.empty());
    EXPECT_TRUE(c.dummies_cols.empty());
}

TEST(CombinedReduced, OneLevelGivesZeroStatisticsAndNanP) {
    const DoseTable all = fixture_table(load_fixture("combined_budworm.json"));
    std::vector<bool> keep(all.rows());
    for (std::size_t i = 0; i < keep.size(); ++i)
        keep[i] = std::get<std::string>(all.column("treatment")->cell(i)) == "male";
    const CombinedFit c = fit_combined_models(all.filtered(keep), std::string("treatment"));
    EXPECT_EQ(c.levels, std::vector<std::string>{"male"});
    EXPECT_TRUE(c.dummies_cols.empty());
    for (const char* m : {"full", "parallel", "common"})
        EXPECT_EQ(c.models.at(m).fit.columns, (std::vector<std::string>{"const", "log10dose"}));
    for (const LrtTest* t : {&c.tests->parallelism, &c.tests->equality}) {
        EXPECT_EQ(t->df, 0);
        EXPECT_EQ(t->D, 0.0);
        EXPECT_TRUE(std::isnan(t->p));
    }
}

TEST(CombinedFailure, FailingFitNamesTheModel) {
    // Mortality separates completely by dose: no maximum likelihood estimate.
    DoseTable df;
    df.add_column(
        Column::mixed("treatment", {std::string("A"), std::string("A"), std::string("A"),
                                    std::string("B"), std::string("B"), std::string("B")}));
    df.add_column(Column::integer("n", {10, 10, 10, 10, 10, 10}));
    df.add_column(Column::integer("dead", {0, 0, 10, 0, 10, 10}));
    df.add_column(Column::real("log10dose", {0.0, 0.3, 0.6, 0.0, 0.3, 0.6}));
    try {
        fit_combined_models(df, std::string("treatment"));
        FAIL() << "expected a failure";
    } catch (const EngineError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Full model fit failed: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(fit_combined_models(df.filtered(std::vector<bool>(df.rows(), false)),
                                     std::string("treatment")),
                 EngineError);
    EXPECT_THROW(fit_combined_models(df, std::string("group")), EngineError);
}

GlmFit with_deviance(double d) {
    GlmFit f;
    f.deviance = d;
    return f;
}

TEST(Lrt, DifferenceFactorAndDegreesOfFreedom) {
    // p-values: R 4.2.2 pchisq(D, df, lower.tail = FALSE)
    struct Case {
        double big, small;
        int df;
        double g, D, p;
    } cases[] = {
        {1.0, 4.841458820694124, 1, 1.0, 3.841458820694124, 0.049999999999999975},
        {2.0, 7.0, 3, 0.5, 5.0, 0.17179714429673321},   // factor below 1: unchanged
        {2.0, 12.0, 3, 2.0, 5.0, 0.17179714429673321},  // factor above 1 divides
        {2.0, 7.0, 3, NaN, 5.0, 0.17179714429673321},   // NaN factor: unchanged
        {0.0, 1e4, 2, 1.0, 1e4, 0.0},                   // a huge statistic gives exactly 0
        {3.0, 2.0, 4, 1.0, 0.0, 1.0},                   // negative difference raised to 0
        {1.0, 3.5, 0, 1.0, 2.5, NaN},                   // no degrees of freedom
        {1.0, 3.5, -2, 1.0, 2.5, NaN},
        {1.0, NaN, 4, 1.0, NaN, NaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.big << " " << c.small << " " << c.df << " " << c.g);
        const auto [D, p] = lrt(with_deviance(c.big), with_deviance(c.small), c.df, c.g);
        if (std::isnan(c.D))
            EXPECT_TRUE(std::isnan(D));
        else
            EXPECT_NEAR(D, c.D, 1e-12);
        if (std::isnan(c.p))
            EXPECT_TRUE(std::isnan(p));
        else
            EXPECT_NEAR(p, c.p, 1e-12);
    }
    EXPECT_EQ(lrt(with_deviance(3.0), with_deviance(2.0), 4).second, 1.0);
}

}  // namespace
