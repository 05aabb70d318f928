/*
 * Checks the runtime's conversions between numbers and text: rounding to integers, whole parts,
 * the text a number prints as, and the number a text begins with. These are plain calls on values,
 * so no machine is set up. The last test joins two of them: the double from ReadNumber goes
 * through nearest, which rounds it and holds it to 16 bits.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "platform/runtime/number_reading.h"
#include "platform/runtime/number_text.h"
#include "platform/runtime/rounding.h"

namespace platform {
namespace {

TEST(RuntimeRounding, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double v;
    int16_t expected;
  };
  // Adding a half and taking the floor is not enough: 2.5 would give 3, and for the last value the
  // sum itself rounds to 1.0 and would give 1 instead of 0.
  const Case cases[] = {
      {2.5, 2},   {3.5, 4},    {-2.5, -2},  {-3.5, -4}, {0.5, 0},  {1.5, 2},
      {-0.5, 0},  {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {0.0, 0},  {-0.0, 0},
      {0.49999999999999994, 0},  // the largest double below one half
  };
  for (const Case& c : cases) EXPECT_EQ(nearest(c.v), c.expected) << c.v;
  EXPECT_EQ(nearest(2.5f), 2);
  EXPECT_EQ(nearest(-3.5f), -4);
  EXPECT_EQ(nearest<int32_t>(70000.5), 70000);
  EXPECT_EQ(nearest<int32_t>(70001.5), 70002);
  // From 2 to the 52nd upwards a double has no fraction, so this odd value must come back
  // unchanged; adding a half to its magnitude would move it to the even neighbour.
  EXPECT_EQ(RoundHalfEven(-4503599627370497.0), -4503599627370497.0);
}

TEST(RuntimeRounding, SinglePrecisionConstantsLieAboveTheirHalves) {
  // 0.3 and 4.05 are single-precision constants used in double arithmetic: the products land
  // just above their halves and round up. Multiplied in single precision they would round back
  // to the exact half and go to even.
  const double k03 = 0.3f;
  // As a float, 0.3 is about 0.300000012, so the double product is 4.50000018 and gives 5; the
  // float product further down is exactly 4.5 and gives 4.
  EXPECT_EQ(nearest(15 * k03), 5);    // grey ramp entry 80
  EXPECT_EQ(nearest(35 * k03), 11);   // entry 100
  EXPECT_EQ(nearest(189 * k03), 57);  // entry 254
  EXPECT_EQ(nearest(15 * 0.3f), 4);
  const double k405 = 4.05f;
  const int16_t dac[] = {0, 1, 10, 30, 50, 63};
  const int16_t bmp[] = {0, 4, 41, 122, 203, 255};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(nearest(dac[i] * k405), bmp[i]) << dac[i];
}

// Results the target type cannot hold stop at its nearer limit instead of wrapping, and infinity
// does the same. NaN lies on neither side, so it needs a result of its own, 0.
TEST(RuntimeRounding, OutOfRangeValuesHoldAtTheEnds) {
  EXPECT_EQ(nearest(32767.4), 32767);
  EXPECT_EQ(nearest(32767.5), 32767);  // 32768 does not fit
  EXPECT_EQ(nearest(1e10), 32767);
  EXPECT_EQ(nearest(-32768.5), -32768);
  EXPECT_EQ(nearest(-1e300), -32768);
  EXPECT_EQ(nearest(std::numeric_limits<double>::infinity()), 32767);
  EXPECT_EQ(nearest(std::nan("")), 0);
  EXPECT_EQ(nearest<int32_t>(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(nearest<uint8_t>(-3.0), 0);
}

TEST(RuntimeRounding, WholePartGoesTowardsMinusInfinity) {
  EXPECT_EQ(WholePart(2.9), 2);
  EXPECT_EQ(WholePart(-2.5), -3);
  EXPECT_EQ(WholePart(-0.1), -1);
  // The largest float below 1, times 255, is about 254.99998 in single precision, so the floor is
  // 254.
  EXPECT_EQ(WholePart(0.99999994f * 255), 254);  // the pulse level from RND x 255
  EXPECT_EQ(WholePart(1e9), 32767);
}

TEST(RuntimeNumberText, IntegersHaveASignPosition) {
  EXPECT_EQ(NumberText(int16_t{0}), " 0");
  EXPECT_EQ(NumberText(int16_t{5}), " 5");
  EXPECT_EQ(NumberText(int16_t{-3}), "-3");
  EXPECT_EQ(NumberText(int16_t{-32768}), "-32768");
  EXPECT_EQ(NumberText(int32_t{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(NumberText(123456789), " 123456789");
  EXPECT_EQ(PrintedNumberText(int16_t{5}), " 5 ");
}

TEST(RuntimeNumberText, SinglePrecisionHasSevenDigitsAndNoLeadingZero) {
  struct Case {
    float v;
    const char* expected;
  };
  // Trailing zeros go after rounding to seven digits: 0.1f + 0.2f is about 0.30000001 and prints
  // as .3. 1e-7 fits seven places after the point, but 1.5e-7 would need eight and takes an
  // exponent. 0.01f is really 0.0099999998, so the carry must be settled before the form is
  // chosen.
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {12.25f, " 12.25"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {0.1f + 0.2f, " .3"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {100.0f, " 100"},
      {-1.5f, "-1.5"},
      {0.001f, " .001"},
      {1e-7f, " .0000001"},
      {1.2345678f, " 1.234568"},
      // Digits that do not fit into 7 places around the point: scaled.
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {1e-8f, " 1E-08"},
      {1.5e-7f, " 1.5E-07"},
      {-2.5e20f, "-2.5E+20"},
      {1e38f, " 1E+38"},
      // Just below a power of ten: rounding to 7 digits carries into a new digit.
      {0.01f, " .01"},
      {1e11f, " 1E+11"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.v), c.expected) << c.v;
}

TEST(RuntimeNumberText, DoublePrecisionHasSixteenDigits) {
  EXPECT_EQ(NumberText(1.0 / 3.0), " .3333333333333333");
  EXPECT_EQ(NumberText(0.1 + 0.2), " .3");
  EXPECT_EQ(NumberText(2.5), " 2.5");
  EXPECT_EQ(NumberText(1e16), " 1D+16");
  EXPECT_EQ(NumberText(-1234567890123456.0), "-1234567890123456");
}

// The quality number of the HUD: whole part of 1000 / ColumnWidth, divided by 10 in single
// precision.
std::string Quality(int16_t column_width) {
  // For 16 columns, 1000 / 16 is 62.5, its floor 62, and the result 6.2.
  float q = std::floor(1000.0f / static_cast<float>(column_width)) / 10.0f;
  return NumberText(q);
}

TEST(RuntimeNumberText, TheGamesOwnTexts) {
  EXPECT_EQ(Quality(1), " 100");
  EXPECT_EQ(Quality(3), " 33.3");
  EXPECT_EQ(Quality(7), " 14.2");
  EXPECT_EQ(Quality(16), " 6.2");
  EXPECT_EQ(Quality(101), " .9");
  EXPECT_EQ(Quality(111), " .9");
  EXPECT_EQ(Quality(112), " .8");
  EXPECT_EQ(Quality(320), " .3");

  std::string hud = NumberText(int16_t{12}) + "FPS @" + Quality(16) + "% Quality";
  EXPECT_EQ(hud, " 12FPS @ 6.2% Quality");
  // The space before each number is its sign position: 8 characters up to the @, 4 for the
  // quality, 9 for the rest.
  EXPECT_EQ(hud.size(), 21u);
  EXPECT_EQ((NumberText(int16_t{0}) + "FPS @" + Quality(16) + "% Quality").size(), 20u);
  EXPECT_EQ("Well Done. You only took" + NumberText(int16_t{123}) + " moves!. Come Again.",
            "Well Done. You only took 123 moves!. Come Again.");
  EXPECT_EQ(NumberText(int16_t{20}), " 20");  // a palette text field of 10 or more
}

TEST(RuntimeNumberReading, TheNumberAtTheStart) {
  struct Case {
    const char* text;
    double expected;
  };
  // Reading skips leading blanks and tabs, takes one sign, digits and one point, and stops at the
  // first character that does not fit; without a digit the result is 0. An exponent letter also
  // stops it, so 1E3 reads as 1.
  const Case cases[] = {
      {"  -3.7xyz", -3.7}, {"9, 1, 9", 9},   {"", 0},       {"+.5", 0.5},  {"abc", 0},
      {"12abc", 12},       {"2.5", 2.5},     {"3.5\r", 3.5}, {"-", 0},      {".", 0},
      {"-.", 0},           {"5.", 5},        {"007", 7},     {"\t 7", 7},   {"1.5.3", 1.5},
      {"--5", 0},          {"+-5", 0},       {"1 2", 1},     {"1E3", 1},    {"&H10", 0},
      {"- 5", 0},          {"676", 676},     {"-32768", -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_FALSE(std::signbit(ReadNumber("abc")));
}

TEST(RuntimeNumberReading, EndlessDigitsStayFinite) {
  // Ten to the 400th would overflow a double to infinity, so the result is held at the largest
  // finite value.
  EXPECT_EQ(ReadNumber("1" + std::string(400, '0')), DBL_MAX);
  EXPECT_EQ(ReadNumber("-9" + std::string(400, '9')), -DBL_MAX);
  EXPECT_EQ(ReadNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(ReadNumber(std::string(400, '0') + "12"), 12.0);
}

TEST(RuntimeNumberReading, CommandLineAndLevelValuesRoundToEven) {
  EXPECT_EQ(nearest(ReadNumber("2.5")), 2);
  EXPECT_EQ(nearest(ReadNumber("3.5")), 4);
  EXPECT_EQ(nearest(ReadNumber("8")), 8);
  EXPECT_EQ(nearest(ReadNumber("12 and letters")), 12);
  EXPECT_EQ(nearest(ReadNumber("99999")), 32767);
}

}  // namespace
}  // namespace platform
