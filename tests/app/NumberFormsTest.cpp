// The two number forms, checked against hand-worked decimal expansions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "quorvel/NumberForms.h"

namespace {

using quorvel::FormatFixed;
using quorvel::FormatGeneral;

struct TGeneralCase {
  long double Value;
  const char* Text;
};

TEST(FormatGeneral, WorkedExamplesAndBoundaries) {
  const TGeneralCase cases[] = {
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {1e15L, "1E15"},
      {1e14L, "100000000000000"},
      {1.5e20L, "1.5E20"},
      {2.0L / 3.0L, "0.666666666666667"},
      {0.0L, "0"},
      {-0.0L, "0"},
      {3.0L, "3"},
      {-2.5L, "-2.5"},
      {-0.00001L, "-1E-5"},
      {0.000123L, "0.000123"},
      {123456789012345678.0L, "1.23456789012346E17"},
      {999999999999999.9L, "1E15"},  // rounds up into the next decade
      {999999999999999.4L, "999999999999999"},
      {0.00009999999999999999L, "0.0001"},
      {1e-300L, "1E-300"},
      {1e4000L, "1E4000"},
      {12.5e-20L, "1.25E-19"},
      {100.0L, "100"},
      {1000000000000005.0L, "1.00000000000001E15"},  // a tie at the 16th digit: away from zero
      {-1000000000000005.0L, "-1.00000000000001E15"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.Value), c.Text) << static_cast<double>(c.Value);
}

// The 15 significant digits of a value, and the power of ten of the first,
// read from its general form.
std::pair<std::string, int> ShownDigits(const std::string& Text) {
  std::string mantissa = Text.substr(Text[0] == '-' ? 1 : 0);
  int exponent = 0;
  if (const auto e = mantissa.find('E'); e != std::string::npos) {
    exponent = std::stoi(mantissa.substr(e + 1));
    mantissa.resize(e);
  }
  const auto point = mantissa.find('.');
  int whole = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
  if (point != std::string::npos) mantissa.erase(point, 1);
  while (mantissa.size() > 1 && mantissa[0] == '0') mantissa.erase(0, 1), --whole;
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  return {mantissa, exponent + whole - 1};
}

// The same, worked out from printf's exact expansion with so many digits
// that its own rounding cannot matter, a 5 in the 16th digit rounding up.
std::pair<std::string, int> ExactDigits(long double Value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.300Le", std::fabs(Value));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = std::atoi(p + 1);
  std::string shown = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int i = 14;
    for (; i >= 0 && shown[i] == '9'; --i) shown[i] = '0';
    if (i < 0) {
      shown.insert(shown.begin(), '1');
      ++exponent;
    } else {
      ++shown[i];
    }
  }
  while (shown.size() > 1 && shown.back() == '0') shown.pop_back();
  return {shown.substr(0, 15), exponent};
}

// Whole numbers, values with many digits, and values at and beside a tie in
// the 16th digit (where printf's rounding to even would decide otherwise),
// across many scales.
TEST(FormatGeneral, DigitsAreTheExactValueRoundedHalfUp) {
  std::mt19937_64 random(20261216);
  std::vector<long double> values;
  for (int i = 0; i < 20000; ++i) {
    const long double mantissa = static_cast<long double>(random() >> 11) / 0x1p53L + 1;
    const int scale = static_cast<int>(random() % 61) - 30;
    values.push_back(mantissa * std::pow(10.0L, scale));
    values.push_back(static_cast<long double>(random() >> (random() % 64)));
  }
  for (int scale = -8; scale <= 8; ++scale) {
    for (long double tie : {123456789012345.5L, 999999999999999.5L, 100000000000000.5L, 54321.0987654321L}) {
      tie *= std::pow(2.0L, scale);
      values.push_back(tie);
      values.push_back(std::nextafterl(tie, 0));
      values.push_back(std::nextafterl(tie, INFINITY));
    }
  }
  int wrong = 0;
  for (const long double value : values) {
    if (value == 0) continue;
    const std::string shown = FormatGeneral(value);
    if (ShownDigits(shown) != ExactDigits(value) && ++wrong <= 5)
      ADD_FAILURE() << shown << " for " << std::setprecision(25) << value;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FormatGeneral, NonFiniteValues) {
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(FormatGeneral(inf), "INF");
  EXPECT_EQ(FormatGeneral(-inf), "-INF");
  EXPECT_EQ(FormatGeneral(std::numeric_limits<long double>::quiet_NaN()), "NAN");
}

TEST(FormatGeneral, UsesTheGivenSeparator) {
  EXPECT_EQ(FormatGeneral(2.5L, ','), "2,5");
  EXPECT_EQ(FormatGeneral(1.5e20L, ','), "1,5E20");
  EXPECT_EQ(FormatGeneral(0.0001L, ','), "0,0001");
}

struct TFixedCase {
  long double Value;
  int Decimals;
  const char* Text;
};

TEST(FormatFixed, RoundsAtTheLastDecimal) {
  const TFixedCase cases[] = {
      {10.0L / 4.0L, 2, "2.50"},
      {2.0L / 3.0L, 2, "0.67"},
      {0.5L, 1, "0.5"},
      {0.125L, 2, "0.13"},  // exact tie: away from zero
      {-0.125L, 2, "-0.13"},
      {0.25L, 1, "0.3"},
      {1.005, 2, "1.00"},    // the double lies below the tie
      {1.005L, 2, "1.01"},   // the long double lies on it within 18 digits
      {9.995L, 2, "10.00"},  // carry into a new integer digit
      {-9.995L, 2, "-10.00"},
      {99.95L, 1, "100.0"},
      {0.0005L, 3, "0.001"},
      {123456789.123456789L, 9, "123456789.123456789"},
      {-1.0L / 3.0L, 9, "-0.333333333"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixed(c.Value, c.Decimals), c.Text) << static_cast<double>(c.Value) << " @" << c.Decimals;
}

TEST(FormatFixed, TakesEighteenSignificantDigitsFirst) {
  // Just below 1/8 by one unit in the last place: the 18-digit expansion is
  // 0.125000000000000000, which then rounds up.
  EXPECT_EQ(FormatFixed(std::nextafter(0.125L, 0.0L), 2), "0.13");
  // Positions beyond the 18th are written as zeros.
  EXPECT_EQ(FormatFixed(1234567890.123456789L, 9), "1234567890.123456790");
}

TEST(FormatFixed, ValuesRoundingToZeroHaveNoSign) {
  EXPECT_EQ(FormatFixed(-0.004L, 2), "0.00");
  EXPECT_EQ(FormatFixed(-0.0049L, 2), "0.00");
  EXPECT_EQ(FormatFixed(-1e-10L, 9), "0.000000000");
  EXPECT_EQ(FormatFixed(-1e-300L, 1), "0.0");
  EXPECT_EQ(FormatFixed(-0.005, 2), "-0.01");  // the double lies above the tie
}

TEST(FormatFixed, LargeValuesUseScientificNotation) {
  EXPECT_EQ(FormatFixed(1e18L + 0.5L, 2), "1E18");
  EXPECT_EQ(FormatFixed(-(1e18L + 0.5L), 3), "-1E18");
  EXPECT_EQ(FormatFixed(1234567890123456789.5L, 2), "1.23456789012345679E18");
  // Below 10^18, but 10^18 once taken to 18 digits.
  EXPECT_EQ(FormatFixed(999999999999999999.5L, 2), "1E18");
  // An exact tie at the 19th digit rounds away from zero, as at the decimals.
  EXPECT_EQ(FormatFixed(123456789012345678.5L, 1), "123456789012345679.0");
}

TEST(FormatFixed, SeparatorClampAndNonFinite) {
  EXPECT_EQ(FormatFixed(2.5L, 2, ','), "2,50");
  EXPECT_EQ(FormatFixed(2.25L, 0), "2.3");
  EXPECT_EQ(FormatFixed(1.0L / 3.0L, 12), "0.333333333");
  EXPECT_EQ(FormatFixed(std::numeric_limits<long double>::infinity(), 2), "INF");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<long double>::infinity(), 2), "-INF");
  EXPECT_EQ(FormatFixed(std::numeric_limits<long double>::quiet_NaN(), 2), "NAN");
}

}  // namespace
