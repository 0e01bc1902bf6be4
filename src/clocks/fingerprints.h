#pragma once

#include "dbf/table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fingerprint templates of the staff (`hphuella`, one row per person,
// one memo per finger) as the fingerprint window lists them, copies them
// from a clock and sends them to one, and the clock's user list it exports.
namespace clocks {

inline constexpr int kFingers = 10;

// A person of the person list, with the templates the table holds.
struct PersonTemplates {
  std::string code, name, dni, company, group;
  std::string activo; // ACTIVO as stored, trimmed
  int templates = 0;
  bool found = false; // a clock user has the same number and DNI
};

// What the load gives the person list and its footer.
struct TemplateLoad {
  std::vector<PersonTemplates> persons; // in code order
  std::uint32_t personnelRecords = 0;   // the personnel table's record count
  int activePersons = 0;
  int totalTemplates = 0;
};

// Whether a memo holds a template: any text but blanks.
bool hasTemplate(std::string_view text);

// The templates of the person's row in `hphuella` (controlled by
// `icodhuella`); when the person has no row, one is appended with the code
// and the DNI, and the count is 0.
int FCUENTAHUELLAS(dbf::Table& hphuella, std::string_view code, std::string_view dni);

// The load of the fingerprint window: `hphuella` opened exclusive with
// `icodhuella` built anew, each person of the personnel table with a code,
// in code order, counted (a row appended for each person who has none), and,
// when there are persons, `inhuella` built anew. Persons marked deleted are
// left out when the program hides deleted records. A table another station
// holds is dbf::Error(InUse), before anything is written.
TemplateLoad loadTemplateCounts(const std::filesystem::path& workFolder);

// Right-aligned in `width` characters; a number too wide shows whole.
std::string rightAligned(long long value, int width);
// "Ok" for a person whose ACTIVO is "S", else "xx".
std::string activeColumn(std::string_view activo);
// The person list's footer: the personnel records, " Usuarios ", the active
// persons and the stored templates, each in four characters.
std::string personFooter(const TemplateLoad& load);
// The clock list's footer: users in four characters, " Usrs ", templates in
// four characters.
std::string clockFooter(int users, int templates);
// What the connection label says once the slot is connected.
std::string connectedLabel(int slot);

// A user of the clock list.
struct ClockTemplateUser {
  std::string id;   // as the clock lists it (a plain clock's number as text)
  std::string name; // the DNI, where the program wrote the user
  bool enabled = true;
  int fingers = 0; // fingers with a template on the clock
  bool found = false;
};
// "OK" for an enabled user, "xx" for a disabled one.
std::string clockEnabledColumn(bool enabled);

// The match of both lists: a person and a clock user find each other when
// the clock id (1 to 8 digits) has the person's code's numeric value and the
// clock name is the same number as the DNI. Every flag is set again.
void matchLists(std::vector<PersonTemplates>& persons, std::vector<ClockTemplateUser>& users);

// The numeric value of a code or clock id that names a person: 1 to 8
// digits (blanks around it aside); anything else names nobody.
std::optional<long long> personNumber(std::string_view codeOrId);

// Whether a template can be kept in a memo exactly as the clock gave it: a
// .dbt text ends at 0x1A, other readers stop at NUL, and the table holds
// Windows-1252 only.
bool storableTemplate(std::string_view utf8);

// `hphuella` opened exclusive for copying a clock's templates into it, with
// `inhuella` built anew. A table another station holds is
// dbf::Error(InUse).
class TemplateStore {
public:
  explicit TemplateStore(const std::filesystem::path& workFolder);
  TemplateStore(const TemplateStore&) = delete;
  TemplateStore& operator=(const TemplateStore&) = delete;

  // Goes to the row of the person a clock user id names (see personNumber);
  // false when it names nobody or nobody has that number.
  bool findUser(std::string_view clockId);

  enum class Outcome { Written, Unchanged, Empty, Refused };
  // Writes a finger's template into the row found last when it is not
  // empty and differs from the stored one. A template the memo could not
  // keep whole is refused and the stored one stays.
  Outcome store(int finger, std::string_view utf8);

  void close() { table_.close(); }

private:
  dbf::Table table_;
};

// `hphuella` opened shared, for reading the templates of persons by code.
class TemplateReader {
public:
  explicit TemplateReader(const std::filesystem::path& workFolder);
  // The ten templates of the person (empty texts where none), or nothing
  // when the person has no row.
  std::optional<std::array<std::string, kFingers>> templates(std::string_view code);
  void close() { table_.close(); }

private:
  dbf::Table table_;
};

// The enrol number of a person on a clock: the code's numeric value as
// decimal text without leading zeros; nothing for a code that is no number
// of 1 to 8 digits, or is 0.
std::optional<std::string> enrolNumber(std::string_view code);

// A row of the clock list as the export takes it.
struct ClockListRow {
  std::string id, name, fingers;
};

// Creates `listadopersonal.dbf` in the working folder anew (codperson C8,
// dniperson C9, nomperson C50, nrohuellas C3) with one record per row; the
// name comes from the person whose whole DNI is the clock name (blank for a
// blank name or a DNI nobody has).
void writeClockList(const std::filesystem::path& workFolder, const std::vector<ClockListRow>& rows);

} // namespace clocks
