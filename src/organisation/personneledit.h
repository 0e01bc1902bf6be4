#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {
class Table;
}

// What the personnel record editor writes and reads: one table that pairs
// each field of `personal` the editor owns with the control that holds it
// and the way a control's value becomes the stored one, the combos' items,
// the code rules and the person's photo. Standard C++; the window only moves
// values between its controls and these functions.
namespace organisation {

// How a control's value is stored. Values travel as text:
enum class Conversion {
  Code,         // the personnel code, zero-padded to 8 digits (see normalisePersonCode)
  Text,         // as typed, cut to the field
  Memo,         // the memo text as typed
  Number,       // the whole amount the text stands for
  Date,         // "yyyymmdd"; "" the empty date
  Flag,         // "S" when the box is ticked, else "N"
  Choice,       // one code of `codes` for the first selected option button, "" when none
  Male,         // "M" stores true; anything else (Femenino, none) false
  CompanyCode,  // the combo's code ("" for "No Definido"): the last 5 characters of its item
  ScheduleCode, // the combo's code ("" for "No Definido"): the first 2 characters of its item
  Fixed,        // always `fixed`, whatever the control holds
};

struct PersonnelFieldMap {
  std::string_view field;   // of `personal`
  std::string_view control; // the editor's control that holds it (the group for option buttons)
  Conversion conversion;
  int page = 1;                          // of the editor's folder, 1 to 3
  std::string_view picture;              // for the edit fields: what each position accepts ("9" digit, "!" upper case)
  std::vector<std::string_view> buttons; // Choice and Male: the option buttons in order
  std::vector<std::string_view> codes;   // Choice: the code each button stores
  std::string_view fixed;                // Fixed: the stored value
};

// The 35 fields the editor writes on every save, in the order of its pages.
const std::vector<PersonnelFieldMap>& personnelFieldMap();
const PersonnelFieldMap& personnelField(std::string_view field);

// The editor's values by control name, as the map above converts them.
using PersonnelValues = std::map<std::string, std::string, std::less<>>;

// The values of a new person: blanks, the dates the editor proposes
// ("yyyymmdd" of today − 10800 days, today, today) and the combos on
// "No Definido".
PersonnelValues newPersonValues(std::string_view today, std::string_view birth);

// Writes the 35 fields into the current record of an open `personal`.
void writePersonFields(dbf::Table& personal, const PersonnelValues& values);
// Reads them from the current record: the stored retirement date keeps its
// value (the window ticks "Grabar Fecha Retiro" for it), texts lose the
// blanks that pad them.
PersonnelValues readPersonFields(const dbf::Table& personal);

// Whether the salary as typed can be stored unchanged: the field keeps
// whole amounts, so "2500", "2500.00" and an empty field can, "2500.75"
// cannot (the editor's save refuses it rather than drop the cents).
bool salaryStorable(std::string_view typed);

// A code of 1 to 8 digits (blanks around it aside) zero-padded to 8, as
// every clock id and punch names the person; anything else trimmed as it
// stands.
std::string normalisePersonCode(std::string_view typed);

// Whether a live record holds exactly that code (after normalising it).
// Opens `personal` shared.
bool personCodeRegistered(const std::filesystem::path& workFolder, std::string_view code);

enum class PersonSave {
  Saved,
  Registered, // add: a live record holds the code (another station may have added it meanwhile)
  NoCode,     // add: no code given
  NotFound,   // edit: no live record holds the code any more
};

// Appends the person on an exclusive open (another station holding the
// table: dbf::Error(InUse) before anything is written), checking the code
// again under that open. The values' code is normalised in place.
PersonSave addPerson(const std::filesystem::path& workFolder, PersonnelValues& values);
// Writes the values into the live record of `code`, on an exclusive open.
PersonSave updatePerson(const std::filesystem::path& workFolder, std::string_view code, const PersonnelValues& values);
// The values of the live record of `code`; none when no live record holds it.
std::optional<PersonnelValues> loadPersonValues(const std::filesystem::path& workFolder, std::string_view code);

// The combos. Each item of a code combo shows a text and carries a code;
// the first item of every combo is "No Definido".
inline constexpr std::string_view kNotDefined = "No Definido";
enum class ComboKind { Company, Group, Option, Schedule };
std::vector<std::string> comboItems(const std::filesystem::path& workFolder, ComboKind kind);
// The code an item stands for: blank for "No Definido" (any item beginning
// with "No"), else the last 5 (codes) or first 2 (schedules) characters.
std::string comboItemCode(std::string_view item, ComboKind kind);
// The position of the first item that carries the code; 0 ("No Definido")
// when none does or the code is blank.
int findComboItem(const std::vector<std::string>& items, std::string_view code, ComboKind kind);
// A code its table no longer holds is kept by an item of its own, added at
// the end, so that saving the person unchanged keeps it. Its position, or
// that of the item already carrying the code; 0 for a blank code.
int keepComboCode(std::vector<std::string>& items, std::string_view code, ComboKind kind);

// Stores a chosen picture as the person's photo in the folder `imagen`
// (created when missing): as the DNI + ".jpg", or "IMF" + code + ".jpg" for
// a person without DNI. The copy is made first, written beside its name
// and renamed over it; only when it succeeded are the person's other "IMF"
// files removed, so a failed copy keeps the old photo. Nothing on success;
// otherwise why it failed.
std::optional<std::string> storePersonPhoto(const std::filesystem::path& imagen, const std::filesystem::path& chosen,
                                            std::string_view code, std::string_view dni);

} // namespace organisation
