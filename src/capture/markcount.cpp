/*
 * Counts the marks of a day that hold more than blanks; the eight-argument form packs them into an
 * array for the other form to count.
 */
#include "capture/markcount.h"

#include <algorithm>

namespace capture {

namespace {

// Blanks, tabs and line ends make no mark.
bool emptyMark(std::string_view m) {
  // A text of no characters passes too, since all_of is true for an empty range.
  return std::all_of(m.begin(), m.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

int FNUMERA(const std::array<std::string_view, 8>& marks) {
  return static_cast<int>(std::count_if(marks.begin(), marks.end(), [](std::string_view m) { return !emptyMark(m); }));
}

int FNUMERA(std::string_view m1, std::string_view m2, std::string_view m3, std::string_view m4, std::string_view m5,
            std::string_view m6, std::string_view m7, std::string_view m8) {
  return FNUMERA({m1, m2, m3, m4, m5, m6, m7, m8});
}

} // namespace capture
