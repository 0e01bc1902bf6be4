#pragma once

#include <filesystem>
#include <map>
#include <string>

// The persons of the personnel table `personal` as the windows and steps that
// look persons up by code need them: the download, the period processing,
// its listings and the roster windows.
namespace datastore {

// One person, its texts without the blanks that pad them.
struct PersonOnFile {
  // CODPERSON, NOMPERSON, DNIPERSON, GPEMPRESA, GPGRUPO, GPOPCIONAL, HORARIO
  std::string code, name, dni, company, group, option, schedule;
  bool active = false;  // ACTIVO holds "S"
  bool deleted = false; // marked deleted, not yet packed away
};

// By code; a blank code is kept under "".
using PersonsOnFile = std::map<std::string, PersonOnFile>;

// Every person of the working folder's personnel table, those marked deleted
// with their mark whatever the hide-deleted switch says: each caller has its
// own rule for them. Of records sharing a code the first live one stands, else
// the first one. The table is read at once, under its lock when that can be
// had, so a person added elsewhere meanwhile is either wholly in or out.
PersonsOnFile readPersonnel(const std::filesystem::path& workFolder);

} // namespace datastore
