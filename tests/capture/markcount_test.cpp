/*
 * Checks that FNUMERA counts the marks of a day that hold something other than white space,
 * whether the eight marks come as an array or as separate arguments.
 */
#include "capture/markcount.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace {

struct MarkCase {
  const char* what;
  std::array<std::string_view, 8> marks;
  int count;
};

TEST(MarkCount, CountsTheMarksThatAreNotEmpty) {
  // In the gap case 08:00, 13:00 and 14:00 stand among blanks and give 3, so the count is not the
  // place of the last mark. The text need not be a time.
  const MarkCase cases[] = {
      {"no mark", {"", "", "", "", "", "", "", ""}, 0},
      {"stored blanks are no mark", {"     ", "     ", "", "", "", "", "", ""}, 0},
      {"blanks of any kind", {" \t", "\r\n", "", "", "", "", "", ""}, 0},
      {"one mark first", {"08:00", "     ", "", "", "", "", "", ""}, 1},
      {"one mark last", {"", "", "", "", "", "", "", "17:00"}, 1},
      {"a gap in between counts the marks only", {"08:00", "", "13:00", "     ", "14:00", "", "", ""}, 3},
      {"four marks of a day", {"08:00", "13:00", "14:00", "17:00", "     ", "     ", "     ", "     "}, 4},
      {"every mark", {"08:00", "10:00", "10:15", "13:00", "14:00", "16:00", "16:15", "17:00"}, 8},
      {"a padded mark counts", {" 8:00", "", "", "", "", "", "", ""}, 1},
      {"any text counts, as the field holds it", {"**:**", "x", "", "", "", "", "", ""}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture::FNUMERA(c.marks), c.count) << c.what;
    // Both forms must agree on every case.
    const auto& m = c.marks;
    EXPECT_EQ(capture::FNUMERA(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]), c.count) << c.what;
  }
}

} // namespace
