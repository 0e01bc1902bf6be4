/*
 * Reads and rewrites one clock slot's settings in a table where the slot number is the record
 * number. Each call opens the table for itself, shared to read and exclusive to write, and keeps
 * nothing open afterwards.
 */
#include "clocks/connsettings.h"

#include "dbf/table.h"

namespace fs = std::filesystem;

namespace clocks {
namespace {

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool holds(const dbf::Table& t, int slot) {
  // Records count from 1, so slot 0 is refused. With 5 records, slots 1 to 5 pass and 6 does not.
  return slot >= 1 && static_cast<std::uint32_t>(slot) <= t.recCount();
}

} // namespace

std::string SlotRecord::trimmedAddress() const {
  const auto b = address.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  // For "  abc " the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters are
  // kept.
  return address.substr(b, address.find_last_not_of(' ') - b + 1);
}

SlotRecord readSlotRecord(const fs::path& folder, int slot) {
  dbf::Table t = dbf::Table::open(folder / kSettingsFile, dbf::shared(kSettingsAlias));
  SlotRecord r;
  // The untouched record has exists false and an empty kind, which network() reads as USB.
  if (!holds(t, slot)) return r;
  t.go(static_cast<std::uint32_t>(slot));
  r.exists = true;
  r.kind = withoutTrailingBlanks(t.text("I5"));
  r.address = withoutTrailingBlanks(t.text("I6"));
  r.control = t.logical("I16");
  t.close();
  return r;
}

bool writeSlotRecord(const fs::path& folder, int slot, bool network, std::string_view address, bool control) {
  // Exclusive: a download that has the slot open never sees it half changed.
  dbf::Table t = dbf::Table::open(folder / kSettingsFile, dbf::exclusive(kSettingsAlias));
  if (!holds(t, slot)) return false;
  t.go(static_cast<std::uint32_t>(slot));
  t.setText("I5", network ? "e" : "u");
  t.setText("I6", address);
  t.setLogical("I16", control);
  t.close();
  return true;
}

} // namespace clocks
