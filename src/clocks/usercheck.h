#pragma once

#include "datastore/personnel.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The users check: the users a clock holds set beside the personnel file,
// each side marked where the other knows it, and the clock users the file
// does not know listed after the persons. Clock ids and DNIs are compared by
// their numeric value, and only when both sides are numbers at all: a blank
// DNI, a blank clock name or an id with letters matches nothing, and an id
// names a person only with 1 to 8 digits, as personnel codes have.
namespace clocks {

// A user as the clock lists it; `id` is the clock's own text (a plain
// clock's number as its decimal text), passed back unchanged to delete it.
struct ClockUser {
  std::string id;
  std::string name; // the DNI, where the program enrolled the user
  int privilege = 0;
  bool enabled = true;
};

// A row of the clock list.
struct ClockRow {
  ClockUser user;
  bool found = false; // a person has the same number and DNI
};

// A row of the system list: a person, or after the comparison a clock user
// the file does not know.
struct SystemRow {
  std::string code, dni, name, state;
  bool matched = false; // a clock user answers to the row
  // After the comparison: the clock user's number and name, or "xxxxx" and
  // "No registra"; empty before it.
  std::string clockId, clockName;
};

// The privilege's text: "Usuario ", "Enrolador ", "Administrador ",
// "Supervisor "; another number as its decimal text.
std::string FCPRIV(int privilege);
// The list's "Tipo": the text's first four letters and a full stop ("Usua.");
// a privilege the clock should not have shows its number ("7.").
std::string privilegeColumn(int privilege);
// "OK" for an enabled user, "xx" for a disabled one.
std::string enabledColumn(bool enabled);

// Whether two texts are the same number: both non-blank and all digits once
// trimmed, leading zeros aside. Anything else is no number and matches
// nothing.
bool sameNumber(std::string_view a, std::string_view b);
// Whether a clock id names the person of this code: an id of 1 to 8 digits
// and a code of the same numeric value.
bool idMatchesCode(std::string_view id, std::string_view code);

// The persons of the file in code order, those marked deleted left out.
std::vector<SystemRow> personRows(const datastore::PersonsOnFile& persons);

// The system match of one clock user: the first row whose code matches the
// user's id and whose DNI is the same number as the user's name is marked
// matched. Whether there was one.
bool fbususersistema(std::vector<SystemRow>& rows, const ClockUser& user);

// The clock list of the users read, each matched against the rows (which it
// marks).
std::vector<ClockRow> clockRows(const std::vector<ClockUser>& users, std::vector<SystemRow>& rows);

// The first clock row whose id matches the code; none when there is none.
std::optional<std::size_t> fbreloj(const std::vector<ClockRow>& clock, std::string_view code);
// Whether a system row already answers to the clock id, by its code or by
// the clock user it was given.
bool fbsistema(const std::vector<SystemRow>& rows, std::string_view clockId);

// The comparison: each person with the clock user of its code, or "xxxxx"
// and "No registra"; then each clock user no row answers to, as "No
// Registrado en Sistema". Built from the persons each time, so comparing
// again gives the same list.
std::vector<SystemRow> compare(const std::vector<SystemRow>& persons, const std::vector<ClockRow>& clock);

// The printed columns of a row: clock number, code, clock name, DNI, name
// and state; the clock's two are blank before a comparison.
std::array<std::string, 6> listingCells(const SystemRow& row);

// The listing's title for the slot and its use.
std::string listingTitle(int slot, bool controlPunches);
// What the connection label says once the slot is connected.
std::string connectedText(int slot, bool controlPunches);
// The clock list's footer for the clock's user count.
std::string userCountText(int count);

} // namespace clocks
