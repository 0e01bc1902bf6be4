/*
 * Matches the users read from a clock with the persons of the personnel file and builds the rows
 * of both lists. personRows makes the system rows, clockRows matches each clock user against them
 * by number and DNI and marks both sides, and compare builds a new combined list by number alone.
 * The matching rests on sameNumber, which compares digit text instead of converting it. The marks
 * live in the vectors the caller passes.
 */
#include "clocks/usercheck.h"

#include "dbf/text.h"

#include <algorithm>
#include <cstdio>

namespace clocks {

namespace {

using dbf::allDigits;

// The digits without the zeros in front, so that numbers of any length
// compare without overflowing; zero itself keeps one digit.
std::string_view significant(std::string_view digits) {
  // A text of zeros only, such as "000", gives its last digit. An empty text must not get here:
  // size() - 1 would wrap and substr would throw.
  const auto first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(first);
}

constexpr const char* kNoUser = "xxxxx";

} // namespace

std::string FCPRIV(int privilege) {
  switch (privilege) {
  case 0: return "Usuario ";
  case 1: return "Enrolador ";
  case 2: return "Administrador ";
  case 3: return "Supervisor ";
  default: return std::to_string(privilege);
  }
}

std::string privilegeColumn(int privilege) {
  // Tested before FCPRIV is used, because the cut to four letters would also shorten a number:
  // 12345 would read "1234.".
  if (privilege < 0 || privilege > 3) return std::to_string(privilege) + ".";
  return FCPRIV(privilege).substr(0, 4) + ".";
}

std::string enabledColumn(bool enabled) { return enabled ? "OK" : "xx"; }

bool sameNumber(std::string_view a, std::string_view b) {
  a = dbf::trimmedView(a);
  b = dbf::trimmedView(b);
  return allDigits(a) && allDigits(b) && significant(a) == significant(b);
}

bool idMatchesCode(std::string_view id, std::string_view code) {
  id = dbf::trimmedView(id);
  // The length includes zeros in front, so "000000012" names nobody although its value is 12.
  return id.size() <= 8 && sameNumber(id, code);
}

std::vector<SystemRow> personRows(const datastore::PersonsOnFile& persons) {
  std::vector<SystemRow> out;
  for (const auto& [code, p] : persons) {
    if (p.deleted) continue;
    SystemRow row;
    row.code = p.code;
    row.dni = p.dni;
    row.name = p.name;
    row.state = p.active ? "Habilitado" : "Desabilitado";
    out.push_back(std::move(row));
  }
  return out;
}

bool fbususersistema(std::vector<SystemRow>& rows, const ClockUser& user) {
  for (auto& row : rows) {
    // Rows already matched are not passed over, so two clock users with the same number and DNI
    // both count as found.
    if (idMatchesCode(user.id, row.code) && sameNumber(row.dni, user.name)) {
      row.matched = true;
      return true;
    }
  }
  return false;
}

std::vector<ClockRow> clockRows(const std::vector<ClockUser>& users, std::vector<SystemRow>& rows) {
  std::vector<ClockRow> out;
  out.reserve(users.size());
  for (const auto& user : users) {
    ClockRow row{user, false};
    row.found = fbususersistema(rows, user);
    out.push_back(std::move(row));
  }
  return out;
}

std::optional<std::size_t> fbreloj(const std::vector<ClockRow>& clock, std::string_view code) {
  for (std::size_t i = 0; i < clock.size(); ++i)
    if (idMatchesCode(clock[i].user.id, code)) return i;
  return std::nullopt;
}

bool fbsistema(const std::vector<SystemRow>& rows, std::string_view clockId) {
  return std::any_of(rows.begin(), rows.end(), [&](const SystemRow& row) {
    return idMatchesCode(clockId, row.code) || sameNumber(row.clockId, clockId);
  });
}

std::vector<SystemRow> compare(const std::vector<SystemRow>& persons, const std::vector<ClockRow>& clock) {
  std::vector<SystemRow> out;
  out.reserve(persons.size());
  for (const auto& person : persons) {
    SystemRow row = person;
    // The number alone decides here, and both branches set matched anew, so a mark left by
    // clockRows does not carry over.
    if (const auto at = fbreloj(clock, row.code)) {
      row.clockId = clock[*at].user.id;
      row.clockName = clock[*at].user.name;
      row.matched = true;
    } else {
      row.clockId = kNoUser;
      row.clockName = "No registra";
      row.matched = false;
    }
    out.push_back(std::move(row));
  }
  for (const auto& c : clock) {
    // The search covers the rows this loop has added too, so clock ids "7" and "07" unknown to the
    // file share one row.
    if (fbsistema(out, c.user.id)) continue;
    SystemRow row;
    row.code = kNoUser;
    row.dni = "xxxxxxxx";
    row.name = "No Registrado en Sistema";
    row.state = "  ";
    row.clockId = c.user.id;
    row.clockName = c.user.name;
    // Red marks a row without a clock user; this one is the clock user.
    row.matched = true;
    out.push_back(std::move(row));
  }
  return out;
}

std::array<std::string, 6> listingCells(const SystemRow& row) {
  return {row.clockId, row.code, row.clockName, row.dni, row.name, row.state};
}

std::string listingTitle(int slot, bool controlPunches) {
  return "REPORTE combinado de Usuarios de Reloj " + std::to_string(slot) + " Control de" +
         (controlPunches ? "Marcacion" : "Asistencia");
}

std::string connectedText(int slot, bool controlPunches) {
  return "Conectado con Reloj " + std::to_string(slot) + " " + (controlPunches ? "Marcacion" : "Asistencia");
}

std::string userCountText(int count) {
  char digits[32];
  // At least four places, right-aligned: 12 gives "  12 Usrs ".
  std::snprintf(digits, sizeof digits, "%4d", count);
  return std::string(digits) + " Usrs ";
}

} // namespace clocks
