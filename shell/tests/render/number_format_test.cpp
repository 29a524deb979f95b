/*
 * Checks the functions that turn doubles into the text used in ffmpeg arguments, through tables of
 * inputs and expected strings. fixed_decimal writes a set number of decimals and refuses
 * non-finite values, num_str writes the shortest exact form, rate_str joins two such numbers with
 * a slash, and round_half_up rounds to a whole number. The two rounding rules differ on negative
 * halves, so one cannot stand in for the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "number_format.hpp"

namespace {

using sw::fixed_decimal;
using sw::num_str;
using sw::rate_str;
using sw::round_half_up;

struct FixedCase {
  double x;
  int d;
  const char* text;
};

// Rounding looks at the exact value the double stores. 0.125 is stored exactly, so it is a real
// tie and gives 0.13, while 0.15 is stored slightly below and gives 0.1. Negative zero loses its
// sign, but a small negative number that rounds to zero keeps it.
TEST(FixedDecimal, ExactTiesGoAwayFromZeroAndNearLookingTiesFollowTheBinaryValue) {
  const FixedCase cases[] = {
      {0.0000005, 6, "0.000000"},
      {0.0000015, 6, "0.000002"},
      {0.9999995, 6, "1.000000"},
      {2.5, 0, "3"},
      {0.5, 0, "1"},
      {1.5, 0, "2"},
      {-0.5, 0, "-1"},
      {-2.5, 0, "-3"},
      {9.5, 0, "10"},
      {99.5, 0, "100"},
      {-1.25, 1, "-1.3"},
      {0.25, 1, "0.3"},
      {0.15, 1, "0.1"},
      {0.35, 1, "0.3"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {0.03125, 4, "0.0313"},
      {19.875, 2, "19.88"},
      {1.005, 2, "1.00"},
      {2.675, 2, "2.67"},
      {30, 6, "30.000000"},
      {-3, 2, "-3.00"},
      {0.1 + 0.2, 4, "0.3000"},
      {1e21, 2, "1000000000000000000000.00"},
      {-0.0, 6, "0.000000"},
      {-0.0000001, 6, "-0.000000"},
      {0.5, 4, "0.5000"},
      {100.0 / 24, 6, "4.166667"},
      {3.0, 6, "3.000000"},
      {1.5707963267948966, 9, "1.570796327"},
      {-0.7853981633974483, 9, "-0.785398163"},
      {-6, 2, "-6.00"},
      {999.9999999, 6, "1000.000000"},
      {5e-324, 6, "0.000000"},
      {0, 0, "0"},
  };
  for (const auto& c : cases) {
    auto text = fixed_decimal(c.x, c.d);
    ASSERT_TRUE(text.has_value()) << c.x;
    EXPECT_EQ(*text, c.text) << "x=" << c.x << " d=" << c.d;
  }
}

TEST(FixedDecimal, LargeAndSubnormalValuesAreExact) {
  EXPECT_EQ(fixed_decimal(1.7976931348623157e308, 0).value().size(), 309u);
  EXPECT_EQ(fixed_decimal(1.7976931348623157e308, 0).value().substr(0, 17), "17976931348623157");
  // The literal is 2^53+1, which a double cannot hold, so it has already become the even neighbour
  // before formatting.
  EXPECT_EQ(fixed_decimal(9007199254740993.0, 1).value(), "9007199254740992.0");
  EXPECT_EQ(fixed_decimal(0.1, 20).value(), "0.10000000000000000555");
}

TEST(FixedDecimal, NonFiniteValuesHaveNoDecimalForm) {
  for (double x : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    auto text = fixed_decimal(x, 6);
    ASSERT_FALSE(text.has_value());
    // The error names just what was expected; the graph builder sets it into its longer message
    // about the render plan.
    EXPECT_EQ(text.error(), "a fixed-point number");
  }
}

// Shortest means the fewest digits that read back as the same double, so 0.1+0.2 needs all 17.
// Non-finite values become words instead of an error.
TEST(NumStr, ShortestRoundTripWithoutExponent) {
  const std::pair<double, const char*> cases[] = {
      {24.0, "24"},
      {1920, "1920"},
      {29.97, "29.97"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {-2, "-2"},
      {0.0, "0"},
      {-0.0, "0"},
      {18.5, "18.5"},
      {30.5, "30.5"},
      {-0.1502, "-0.1502"},
      {1.5e300 / 1e300, "1.5"},
      {123456789012345680000.0, "123456789012345680000"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(num_str(x), text) << x;
}

// Neither side is divided or reduced, and a zero denominator is passed through as text.
TEST(RateStr, NumAndDenAsTheyCome) {
  EXPECT_EQ(rate_str(30000, 1001), "30000/1001");
  EXPECT_EQ(rate_str(25, 1), "25/1");
  EXPECT_EQ(rate_str(23.976, 1), "23.976/1");
  EXPECT_EQ(rate_str(-0.0, 1), "0/1");
  EXPECT_EQ(rate_str(0, 0), "0/0");
  EXPECT_EQ(rate_str(24, 1), "24/1");
}

// -2.5 becomes -2 here but -3 in fixed_decimal. The value just under 0.5 catches an implementation
// as floor(x+0.5), because that sum rounds to 1. Comparing through num_str hides the sign of a
// negative zero.
TEST(RoundHalfUp, HalvesGoTowardPositiveInfinity) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "3"},       {-2.5, "-2"}, {-1.5, "-1"}, {-0.5, "0"},  {-0.4, "0"},    {0.49999999999999994, "0"},
      {1919.5, "1920"}, {0.5, "1"},   {-2.6, "-3"}, {69.5, "70"}, {-70.5, "-70"}, {49.065, "49"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(num_str(round_half_up(x)), text) << x;
}

}  // namespace
