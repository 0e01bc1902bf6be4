/*
 * Checks that formatPicture lays a number out in exactly the width of its picture, right-aligned,
 * with rounding, separators and sign, and fills the width with asterisks when the number does not
 * fit.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Rounding comes before the fit is judged: 999999.996 becomes 1000000.00, ten characters for nine
// places, hence asterisks. 1.005 gives 1.01 although its stored binary value lies slightly below.
// In "9,999" the sign of -234 takes the place of the unused comma, and -0.001 loses its sign once
// it rounds to zero.
TEST(Picture, LaysNumbersOutAsTheWindowsShowThem) {
  const struct {
    double value;
    const char* picture;
    const char* shown;
  } cases[] = {
      // free disk space in millions of bytes
      {12345.678, "9,999,999,999.999", "       12,345.678"},
      {9999999999.999, "9,999,999,999.999", "9,999,999,999.999"},
      {0.5, "9,999,999,999.999", "            0.500"},
      {1234.0, "9,999,999,999.999", "        1,234.000"},
      {999.0, "9,999,999,999.999", "          999.000"},
      {10000000000.0, "9,999,999,999.999", "*****************"},
      // free memory in kilobytes
      {16384000.0, "999,999,999,999,999", "         16,384,000"},
      {0.0, "999,999,999,999,999", "                  0"},
      {1e15, "999,999,999,999,999", "*******************"},
      // salary
      {1234.5, "999999.99", "  1234.50"},
      {1234.567, "999999.99", "  1234.57"},
      // halves round away from zero, on the number as written
      {0.125, "999999.99", "     0.13"},
      {1.005, "999999.99", "     1.01"},
      {1.0049, "999999.99", "     1.00"},
      {-2.5, "99999", "   -3"},
      {999999.99, "999999.99", "999999.99"},
      {999999.996, "999999.99", "*********"},
      {1000000.0, "999999.99", "*********"},
      // codes
      {42.0, "99999", "   42"},
      {42.6, "99999", "   43"},
      {99999.0, "99999", "99999"},
      {123456.0, "99999", "*****"},
      // the sign stands right before the digits and needs a place
      {-1234.5, "999999.99", " -1234.50"},
      {-234.0, "9,999", " -234"},
      {-1234.0, "99,999", "-1,234"},
      {-99999.0, "99999", "*****"},
      {-0.001, "999.99", "  0.00"},
      {0.5, ".99", ".50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::formatPicture(c.value, QString::fromLatin1(c.picture)).toStdString(), c.shown)
        << c.value << " in " << c.picture;
  }
}

TEST(Picture, WhatIsNotANumberFillsThePicture) {
  // 1e300 is finite but far too large, and gets the same six asterisks as the values that are not
  // finite.
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
    EXPECT_EQ(platform::formatPicture(v, u"999.99").toStdString(), "******") << v;
}

} // namespace
