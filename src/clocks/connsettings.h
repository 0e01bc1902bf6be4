#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The connection settings of the clock slots: "user020.dat" in the working
// folder, shipped with the program, record n for slot n. The program never
// adds, deletes or packs its records; it reads them and rewrites three
// fields. Standard C++ only.
namespace clocks {

inline constexpr const char* kSettingsFile = "user020.dat";
inline constexpr const char* kSettingsAlias = "user020";
inline constexpr int kSlotCount = 5;

// One slot's record as stored.
struct SlotRecord {
  bool exists = false;  // the table has a record for the slot
  std::string kind;     // I5: "e" network, anything else USB
  std::string address;  // I6 as typed: leading blanks kept, trailing ones gone
  bool control = false; // I16: the clock's punches are control punches

  bool network() const { return !kind.empty() && kind.front() == 'e'; }
  // The address a connection uses: blanks on both sides removed.
  std::string trimmedAddress() const;
};

// The record of `slot` (1..5). A slot the table has no record for reads as
// a blank record, the way a read past the table's end does: a USB slot
// without an address. Throws dbf::Error as the table engine does (another
// station holding the table: ErrorKind::InUse).
SlotRecord readSlotRecord(const std::filesystem::path& folder, int slot);

// Writes the slot's I5 ("e" for the network, else "u"), I6 (the address as
// typed, cut to the field) and I16. False, with nothing written, when the
// table has no record for the slot. Throws dbf::Error as readSlotRecord.
bool writeSlotRecord(const std::filesystem::path& folder, int slot, bool network, std::string_view address,
                     bool control);

} // namespace clocks
