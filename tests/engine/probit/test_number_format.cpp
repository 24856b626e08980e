// printf-like number forms, the p-value form and the shortest round-trip form of reals.
// Expected texts are C printf and Python repr results.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/probit/number_format.h"

using namespace tovarin;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// The exponent left after rounding picks the form. 9999.5 at 4 digits rounds to 1.000e+04; an
// exponent of 4 is not below the digit count, so the text turns scientific and loses its trailing
// zeros. On the small side 0.0001 (exponent -4) stays fixed while 0.00009999 (exponent -5) does
// not. A negated NaN must print without a sign.
TEST(NumberFormat, PrintfForms) {
    struct Case {
        double v;
        int digits;
        const char* g;
    } g_cases[] = {
        {6.309573, 4, "6.31"},
        {75.99886, 4, "76"},
        {0.0000567, 4, "5.67e-05"},
        {123456.7, 4, "1.235e+05"},
        {-45.678912, 6, "-45.6789"},
        {9999.5, 4, "1e+04"},
        {0.0001, 4, "0.0001"},
        {0.00009999, 4, "9.999e-05"},
        {0.0, 4, "0"},
        {123456.0, 6, "123456"},
        {1234567.0, 6, "1.23457e+06"},
        {1e300, 4, "1e+300"},
        {kNaN, 4, "nan"},
        {-kNaN, 4, "nan"},
        {kInf, 4, "inf"},
        {-kInf, 6, "-inf"},
    };
    for (const auto& c : g_cases) EXPECT_EQ(fmt_g(c.v, c.digits), c.g) << c.v;

    EXPECT_EQ(fmt_f(2.5, 4), "2.5000");
    // The sign survives even when each printed digit is zero, as in C.
    EXPECT_EQ(fmt_f(-0.00004, 4), "-0.0000");
    // Rounding carries through the nines into the integer part.
    EXPECT_EQ(fmt_f(0.99996, 4), "1.0000");
    EXPECT_EQ(fmt_f(-kNaN, 4), "nan");
    EXPECT_EQ(fmt_f(-kInf, 4), "-inf");
    EXPECT_EQ(fmt_f(1e300, 2).size(), 304u);  // 301 digits, point, two decimals
}

// The limits are strict and tested from below: 1e-16 itself already falls into the "<0.0001" band,
// and 0.0001 itself prints as a number. Negative values and minus infinity count as below the
// lowest limit, and NaN becomes "NA" instead of a comparison result.
TEST(NumberFormat, PValues) {
    struct Case {
        double p;
        const char* text;
    } cases[] = {
        {kNaN, "NA"},        {0.0, "<1e-16"},     {5e-17, "<1e-16"},    {-0.5, "<1e-16"},
        {-kInf, "<1e-16"},   {1e-16, "<0.0001"},  {0.00005, "<0.0001"}, {0.0001, "0.0001"},
        {0.00014, "0.0001"}, {0.35963, "0.3596"}, {0.99996, "1.0000"},  {1.0, "1.0000"},
        {kInf, "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_p(c.p), c.text) << c.p;
    // An empty optional reads like NaN, and a filled one like the plain number.
    EXPECT_EQ(fmt_p(std::optional<double>()), "NA");
    EXPECT_EQ(fmt_p(std::optional<double>(0.5)), "0.5000");
}

// The choice depends on the digits after rounding to five decimals, not on the raw value:
// 0.00099996 becomes 0.00100 and keeps five decimals, while 0.000994 would become 0.00099 and
// switches to four significant digits.
TEST(NumberFormat, FiveDecimalsWhileTheyShowThreeSignificantDigits) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.5, "1.50000"},
        {123456.7, "123456.70000"},
        {0.00123456, "0.00123"},     // three significant digits: five decimals
        {0.00099996, "0.00100"},     // rounds up to three
        {0.000994, "0.000994"},      // "0.00099" would show two
        {7.4801e-9, "7.48e-09"},     // "0.00000" would show none
        {6.1129e-9, "6.113e-09"},    //
        {-0.0001234, "-0.0001234"},  // the sign does not count
        {0.0, "0.00000"},            // an exact 0 is shown exactly
        {kNaN, "nan"},
        {kInf, "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_f5_or_g4(c.v), c.text) << c.v;
}

// Fixed notation holds for decimal exponents from -4 to 15, with ".0" added to whole numbers;
// outside that range the form is scientific with at least two exponent digits. 0.1 + 0.2 needs 17
// digits to read back as the same double.
TEST(NumberFormat, ShortestRoundTrip) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {0.5, "0.5"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {2.5e-07, "2.5e-07"},
        {123456789012345.0, "123456789012345.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {1e22, "1e+22"},
        {-1.5e300, "-1.5e+300"},
        {5e-324, "5e-324"},
        {kNaN, "nan"},
        {kInf, "inf"},
        {-kInf, "-inf"},
    };
    // The expected text labels a failure because a streamed double shows six digits, which would
    // turn 0.30000000000000004 into 0.3.
    for (const auto& c : cases) EXPECT_EQ(repr_double(c.v), c.text) << c.text;
}

TEST(NumberFormat, PrintfFormsMatchTheCLibrary) {
    // C printf's own digits for values across the range, ties of rounding, and tiny and huge
    // magnitudes
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.5,
                             2.5,
                             0.125,
                             1e-5,
                             1.2345e-5,
                             123456.5,
                             9.99995,
                             0.00049999,
                             1e21,
                             -3.14159,
                             6.02e23,
                             1e-300,
                             4.9e-324,
                             1.7976931348623157e308,
                             0.1 + 0.2};
    for (const double v : values) {
        // With %g a precision of 0 counts as 1, and 17 significant digits are enough to tell any
        // two doubles apart.
        for (const int precision : {0, 1, 4, 6, 17}) {
            // The longest text is the largest double with 17 decimals: 309 digits, a point and 17
            // more make 327 characters, so nothing is cut off.
            char want[512];
            std::snprintf(want, sizeof want, "%.*g", precision, v);
            EXPECT_EQ(fmt_g(v, precision), want) << v << " g " << precision;
            std::snprintf(want, sizeof want, "%.*f", precision, v);
            EXPECT_EQ(fmt_f(v, precision), want) << v << " f " << precision;
        }
    }
}
