#pragma once

#include "dbf/date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The personnel file `personal` as the personnel window works on it: its
// list, one person's record, the delete, the rebuilt indexes and what the
// window hands to the punch adjustment windows. Texts are kept as the table
// stores them, padded to their widths, as the list and the exports show
// them.
namespace organisation {

// A row of the personnel list.
struct PersonnelRow {
  std::string code;       // CODPERSON
  std::string name;       // NOMPERSON
  std::string dni;        // DNIPERSON
  std::string fotocheck;  // FOTOCHECK
  std::string company;    // GPEMPRESA
  std::string group;      // GPGRUPO
  std::string option;     // GPOPCIONAL
  std::string schedule;   // HORARIO
  std::string workerType; // TIPOTRAB as text: "Obrero", "Empleado", "Designado", else a blank
  std::uint32_t recno = 0;
};

// "Obrero" for "O", "Empleado" for "E", "Designado" for "D", else " ".
std::string workerTypeText(std::string_view tipotrab);

// One person's record: the list row and what the details and the card show.
struct PersonRecord {
  PersonnelRow row;
  std::string address;    // DIRPERSON
  std::string phone1;     // TELEFONO1
  std::string phone2;     // TELEFONO2
  std::string fax;        // FAX
  std::string mail;       // MAIL
  std::string cusspp;     // CUSSPP
  std::string autogen;    // AUTOGENERA
  std::string post;       // CARGPERSON
  std::string familyRef;  // DIRPADRE
  std::string addressRef; // DIRREFER
  std::string notes;      // ADIPERSON (memo)
  dbf::Date birth;        // FECHANAC
  dbf::Date entry;        // FECHAING
};

// The list in code order: every record not marked deleted whose code is not
// blank. None when the table was not opened: the error handler has told of
// it and was answered "ignore", and nothing more is asked of the table.
std::optional<std::vector<PersonnelRow>> loadPersonnelList(const std::filesystem::path& workFolder);

// The live record holding exactly that code (blanks after it aside); none
// when no record does.
std::optional<PersonRecord> readPerson(const std::filesystem::path& workFolder, std::string_view code);

// Whether the punch table holds any row of that code, of any date and flag,
// voided ones too: such a person keeps the record. The code is matched
// whole, so "123" never answers for "1234".
bool hasPunches(const std::filesystem::path& workFolder, std::string_view code);

// Marks the person's record deleted, on the table opened exclusive (another
// station holding it stops this before anything changes:
// dbf::Error(InUse)). False when no live record holds the code.
bool deletePerson(const std::filesystem::path& workFolder, std::string_view code);

// Builds the three personnel indexes whole again (each built aside and put
// in place complete), with the table open shared; another station holding
// the table's lock stops it (dbf::Error(InUse)) with the old indexes in
// place.
void rebuildPersonnelIndexes(const std::filesystem::path& workFolder);

// The company's name (GPRAZONSOC) and the group's (GPDESGRUP) as stored;
// five blanks for a code not on file.
std::string companyName(const std::filesystem::path& workFolder, std::string_view company);
std::string groupName(const std::filesystem::path& workFolder, std::string_view group);

// The company lines of the person's card: name, tax number and address as
// stored, from the first live record of that code in stored order; 40, 11
// and 50 blanks when none.
struct CardCompany {
  std::string name;
  std::string taxNumber;
  std::string address;
};
CardCompany cardCompany(const std::filesystem::path& workFolder, std::string_view company);

// What the personnel window hands to the punch adjustment windows: the ten
// data members both take and the caption of the one opened.
enum class AdjustmentKind { Attendance, ControlPunches };
struct AdjustmentHandOver {
  std::string cCodperson;
  std::string cDniperson;
  std::string cEmpresa;
  dbf::Date dfechai;
  dbf::Date dfechaf;
  std::string cNombreper;
  std::string cGrupo;
  std::string cHorario;
  std::string cRazonSoc;
  std::string cNomgrupo;
  std::string caption;
  friend bool operator==(const AdjustmentHandOver&, const AdjustmentHandOver&) = default;
};
AdjustmentHandOver adjustmentHandOver(const std::filesystem::path& workFolder, const PersonnelRow& row, dbf::Date from,
                                      dbf::Date to, AdjustmentKind kind);

// A date as the captions write it, dd/mm/yyyy; blanks for the empty date.
std::string captionDate(dbf::Date date);

// A memo's text as lines of at most `width` characters: each of its lines,
// broken after the last blank that lets a piece fit (or at the width when a
// word is longer).
std::vector<std::string> memoLines(std::string_view text, std::size_t width);

} // namespace organisation
