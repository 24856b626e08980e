// Text labels of treatment and replicate values by column kind.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/probit/labels.h"

using namespace tovarin;

TEST(Labels, ByColumnKind) {
    const Column ints = Column::integer("t", {1, 2, 10, -3});
    EXPECT_EQ(label_of(ints, 0), "1");
    EXPECT_EQ(label_of(ints, 2), "10");
    EXPECT_EQ(label_of(ints, 3), "-3");

    const Column reals =
        Column::real("t", {1.0, 0.5, 1e-5, 1e16, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(label_of(reals, 0), "1.0");
    EXPECT_EQ(label_of(reals, 1), "0.5");
    EXPECT_EQ(label_of(reals, 2), "1e-05");
    EXPECT_EQ(label_of(reals, 3), "1e+16");
    EXPECT_EQ(label_of(reals, 4), std::nullopt);

    const Column mixed = Column::mixed(
        "t", {Cell(std::string("A")), Cell(std::int64_t{3}), Cell(2.5), Cell(true), Cell(false),
              Cell(DateTime{2024, 1, 2, 3, 4, 5}), Cell(), Cell(std::string("2.0")),
              Cell(std::string("")), Cell(std::numeric_limits<double>::quiet_NaN())});
    const char* expected[] = {"A", "3", "2.5", "True", "False", "2024-01-02 03:04:05"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(label_of(mixed, i), expected[i]) << i;
    EXPECT_EQ(label_of(mixed, 6), std::nullopt);
    EXPECT_EQ(label_of(mixed, 7), "2.0");  // a number kept as text is its original text
    EXPECT_EQ(label_of(mixed, 8), "");     // empty text is a value, not a missing cell
    EXPECT_EQ(label_of(mixed, 9), std::nullopt);
}
