// The roster rows a run holds: found by person and date, the last of two
// rows of one key counting, as the roster table read in file order gives.
#include "processing/punchset.h"

#include <gtest/gtest.h>

using processing::Rosters;

TEST(Rosters, FindsEachPersonsRowsByDateAndKeepsTheLastOfTwo) {
  Rosters r;
  r.add("00000002", 100, {"D1", "08:00", "13:00", "14:00", "17:00", "08:00"});
  r.add("00000001", 101, {"N2", "22:00", "", "", "06:00", ""});
  r.add("00000002", 99, {"D1", "09:00", "", "", "18:00", "09:00"});
  r.add("00000002", 100, {"S1", "07:00", "", "", "16:00", "09:00"}); // the same key again
  r.seal();
  EXPECT_EQ(r.size(), 3u);
  const auto two = r.of("00000002");
  const auto row = two.row(100);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->horario, "S1");
  EXPECT_EQ(row->ing1, "07:00");
  EXPECT_EQ(row->sal2, "16:00");
  EXPECT_EQ(two.expected(99), (std::array<std::string, 3>{"09:00", "18:00", "09:00"}));
  EXPECT_FALSE(two.row(101).has_value());
  EXPECT_EQ(r.of("00000001").hours(101), std::optional<std::string_view>(""));
  EXPECT_FALSE(r.of("00000003").hours(101).has_value());

  Rosters others;
  others.add("00000009", 100, {"D1", "08:00", "", "", "17:00", "09:00"});
  others.seal();
  r.merge(std::move(others));
  EXPECT_EQ(r.size(), 4u);
  EXPECT_EQ(r.of("00000009").hours(100), std::optional<std::string_view>("09:00"));
  EXPECT_EQ(r.of("00000002").row(100)->horario, "S1");
}
