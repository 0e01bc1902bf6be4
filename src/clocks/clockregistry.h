#pragma once

#include "organisation/codes.h"

#include <filesystem>
#include <string>
#include <string_view>

// The list of installed clocks (`freloj`), kept for the operator's
// reference; no connection reads it. It is a code table like the groups,
// keyed by a two-digit code, and is kept through the same table steps
// (organisation/codes.h): load, look-up, append, change, delete.
namespace clocks {

inline constexpr int kClockCodeWidth = 2;

// FCODRELOJ with the texts description FDESRELOJ and address FIPRELOJ. The
// list is loaded through `ifreloj`, made anew at each load
// (clockListTable); look-ups and writes go through the table's standard
// index `ifcodreloj` on the same key (clockTable), which every station keeps
// current, so a clock another station added meanwhile is never missed.
const organisation::CodeTable& clockTable();
const organisation::CodeTable& clockListTable();

// The code after the greatest one: its numeric value plus one, zero-padded to
// two digits; "01" for none (or a greatest code whose value is 0). Empty when
// the next number needs three digits: nothing follows "99", and the person
// types a free code instead.
std::string nextClockCode(std::string_view greatest);

// The code after the greatest code of the working folder's `freloj`.
std::string suggestClockCode(const std::filesystem::path& folder);

} // namespace clocks
