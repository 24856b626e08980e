// The bootstrap's two choices (what is resampled, how the interval is read): their words for the
// command line and the window, the report's heading and the method line that name them.

#include <gtest/gtest.h>

#include <tuple>

#include "engine/session/method_choices.h"

using namespace tovarin;

TEST(BootstrapChoices, NamesAndLabelsReadBack) {
    for (const auto& [b, name, label] :
         {std::tuple{BootstrapBy::Parametric, "parametric", "Parametric"},
          std::tuple{BootstrapBy::Replicates, "replicates", "Replicates"}}) {
        EXPECT_STREQ(bootstrap_by_name(b), name);
        EXPECT_STREQ(bootstrap_by_label(b), label);
        EXPECT_EQ(bootstrap_by_from_name(name), b);
        EXPECT_EQ(bootstrap_by_from_name(label), b);
    }
    for (const auto& [i, name, label] :
         {std::tuple{BootstrapInterval::Percentile, "percentile", "Percentile"},
          std::tuple{BootstrapInterval::Bca, "bca", "BCa"}}) {
        EXPECT_STREQ(bootstrap_interval_name(i), name);
        EXPECT_STREQ(bootstrap_interval_label(i), label);
        EXPECT_EQ(bootstrap_interval_from_name(name), i);
        EXPECT_EQ(bootstrap_interval_from_name(label), i);
    }
    EXPECT_EQ(bootstrap_by_choices().front(), BootstrapBy::Parametric);
    EXPECT_EQ(bootstrap_interval_choices().front(), BootstrapInterval::Percentile);
    EXPECT_FALSE(bootstrap_by_from_name("cases"));
    EXPECT_FALSE(bootstrap_interval_from_name("bc"));
}

TEST(BootstrapChoices, HeadingAndMethodLineNameThem) {
    EXPECT_EQ(limits_heading(95, LimitsMethod::Bootstrap, 2000),
              "95% Bootstrap Limits (2,000 resamples, percentile)");
    EXPECT_EQ(limits_heading(95, LimitsMethod::Bootstrap, 2000, BootstrapInterval::Bca),
              "95% Bootstrap Limits (2,000 resamples, BCa)");
    EXPECT_EQ(limits_heading(99, LimitsMethod::Bootstrap, 100000, BootstrapInterval::Bca),
              "99% Bootstrap Limits (100,000 resamples, BCa)");

    MethodChoices m;
    m.limits = LimitsMethod::Bootstrap;
    m.boot_resamples = 500;
    m.boot_seed = 7;
    EXPECT_EQ(method_line(m),
              "Link: Probit   Limits: Bootstrap (parametric, percentile)   Resamples: 500   "
              "Seed: 7   Bootstrap by: Parametric   Interval: Percentile");
    m.boot_by = BootstrapBy::Replicates;
    m.boot_interval = BootstrapInterval::Bca;
    EXPECT_EQ(method_line(m),
              "Link: Probit   Limits: Bootstrap (replicates, BCa)   Resamples: 500   Seed: 7   "
              "Bootstrap by: Replicates   Interval: BCa");
    // outside bootstrap limits they are not named
    m.limits = LimitsMethod::Wald;
    EXPECT_EQ(method_line(m), "Link: Probit   Limits: Wald (z = 1.96)");
}
