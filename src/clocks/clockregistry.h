#pragma once

#include "organisation/codes.h"

// The list of installed clocks (`freloj`), kept for the operator's
// reference; no connection reads it. It is a code table like the groups,
// keyed by a two-digit code, and is kept through the same table steps
// (organisation/codes.h): load, look-up, append, change, delete.
namespace clocks {

inline constexpr int kClockCodeWidth = 2;

// FCODRELOJ, two characters wide, with the texts description FDESRELOJ and
// address FIPRELOJ. The list is loaded through `ifreloj`, made anew at each
// load (clockListTable); look-ups, suggestions and writes go through the
// table's standard index `ifcodreloj` on the same key (clockTable), which
// every station keeps current, so a clock another station added meanwhile is
// never missed. The suggested code is two digits: "01" for none, nothing
// after "99".
const organisation::CodeTable& clockTable();
const organisation::CodeTable& clockListTable();

} // namespace clocks
