/*
 * Supplies two descriptions of one table that differ only in the index they name; each is built on
 * first use and then shared.
 */
#include "clocks/clockregistry.h"

namespace clocks {

const organisation::CodeTable& clockTable() {
  static const organisation::CodeTable t{
      "freloj", "ifcodreloj", "FCODRELOJ", {"FDESRELOJ", "FIPRELOJ"}, kClockCodeWidth};
  return t;
}

const organisation::CodeTable& clockListTable() {
  static const organisation::CodeTable t{"freloj", "ifreloj", "FCODRELOJ", {"FDESRELOJ", "FIPRELOJ"}, kClockCodeWidth};
  return t;
}

} // namespace clocks
