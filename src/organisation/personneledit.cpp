/*
 * Moves a person between a record of `personal` and a map of texts keyed by control name. One
 * field map drives both directions: writePersonFields and readPersonFields walk it and pick the
 * conversion for each field, so a new field needs an entry there and, for a new kind of value, a
 * case in both. Adding and updating first open the table exclusive and seek the code, then write
 * at the position found or appended. The combo functions share one item layout, built by
 * comboItems and keepComboCode and taken apart by comboItemCode. The photo is stored apart from
 * the table, as a file.
 */
#include "organisation/personneledit.h"

#include "clocks/drivers.h"
#include "dbf/date.h"
#include "dbf/paths.h"
#include "dbf/table.h"
#include "dbf/text.h"
#include "organisation/codes.h"
#include "organisation/photos.h"
#include "schedules/schedule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace organisation {

namespace {

using C = Conversion;

std::string any(int n) { return std::string(static_cast<std::size_t>(n), 'X'); }
std::string upper(int n) { return std::string(static_cast<std::size_t>(n), '!'); }

// The pictures live as long as the map, which points into them.
const std::vector<std::string>& pictures() {
  // buildMap picks these by position, so a new picture belongs at the end; inserting one in the
  // middle would shift every picture after it to the wrong fields. The vector is static and const,
  // which keeps the views into its strings valid.
  static const std::vector<std::string> p = {"99999999", upper(45), upper(60), "999999999", "999999", "9999999999",
                                             "99999999999", any(16), any(12), any(42), any(50), any(20),
                                             "999999.99", any(14), any(16)};
  return p;
}

// Each entry lists field, control, conversion, page, picture, buttons, codes and fixed value, in
// that order. Those that do not apply to the conversion stay empty.
std::vector<PersonnelFieldMap> buildMap() {
  const auto& p = pictures();
  const std::string_view code = p[0], name = p[1], address = p[2], dni = p[3], six = p[4], ten = p[5], ruc = p[6],
                         lm = p[7], phone = p[8], text42 = p[9], text50 = p[10], text20 = p[11], salary = p[12],
                         text14 = p[13], text16 = p[14];
  std::vector<PersonnelFieldMap> m;
  const auto add = [&m](PersonnelFieldMap f) { m.push_back(std::move(f)); };
  add({"CODPERSON", "oCodigo", C::Code, 1, code, {}, {}, {}});
  add({"NOMPERSON", "oNombre", C::Text, 1, name, {}, {}, {}});
  add({"DIRPERSON", "oDireccion", C::Text, 1, address, {}, {}, {}});
  add({"DNIPERSON", "oDNI", C::Text, 1, dni, {}, {}, {}});
  add({"CLAVERELOJ", "oClavereloj", C::Text, 1, six, {}, {}, {}});
  add({"FOTOCHECK", "ofotocheck", C::Text, 1, code, {}, {}, {}});
  add({"RFNUMERO", "oRfid", C::Text, 1, ten, {}, {}, {}});
  add({"ADIPERSON", "oMemo1", C::Memo, 1, {}, {}, {}, {}});
  add({"RUCPERSON", "oRuc", C::Text, 2, ruc, {}, {}, {}});
  add({"LMVEN", "olibmilitar", C::Text, 2, lm, {}, {}, {}});
  add({"FECHANAC", "oFechanac", C::Date, 2, {}, {}, {}, {}});
  add({"TELEFONO1", "oTele1", C::Text, 2, phone, {}, {}, {}});
  add({"TELEFONO2", "oTele2", C::Text, 2, phone, {}, {}, {}});
  add({"FAX", "oCelular", C::Text, 2, phone, {}, {}, {}});
  // Buttons and codes pair up by position: the second button, oCasado, stands for the second code,
  // "CA". Reordering one list means reordering the other.
  add({"ESTADO",
       "oEstadoCivil",
       C::Choice,
       2,
       {},
       {"oSoltero", "oCasado", "oViudo", "oDivorciado", "oSeparado", "oConviviente"},
       {"SO", "CA", "VI", "DI", "SE", "CO"},
       {}});
  add({"SEXO", "oSexo", C::Male, 2, {}, {"oMas", "oFem"}, {"M", "F"}, {}});
  add({"REFERENCIA", "oReferencias", C::Text, 2, text42, {}, {}, {}});
  add({"DIRREFER", "oDirReferencial", C::Text, 2, text50, {}, {}, {}});
  add({"DIRPADRE", "oFamiliar", C::Text, 2, text42, {}, {}, {}});
  add({"MAIL", "oMail", C::Text, 2, text42, {}, {}, {}});
  add({"CONTUGUE", "oConyuque", C::Text, 2, text42, {}, {}, {}});
  add({"SUELDO", "oSueldo", C::Number, 3, salary, {}, {}, {}});
  // The value of oModalidad is never looked at when writing: each save stores "00001" here.
  add({"MODALIDAD", "oModalidad", C::Fixed, 3, {}, {}, {}, "00001"});
  add({"ACTIVO", "oActivo", C::Flag, 3, {}, {}, {}, {}});
  add({"CUSSPP", "oCusspp", C::Text, 3, text14, {}, {}, {}});
  add({"AUTOGENERA", "oAutogen", C::Text, 3, text16, {}, {}, {}});
  add({"GPEMPRESA", "oEmpresa", C::CompanyCode, 3, {}, {}, {}, {}});
  add({"HORARIO", "oHorario", C::ScheduleCode, 3, {}, {}, {}, {}});
  add({"GPGRUPO", "oGrupo", C::CompanyCode, 3, {}, {}, {}, {}});
  add({"GPOPCIONAL", "oOpcion", C::CompanyCode, 3, {}, {}, {}, {}});
  add({"CARGPERSON", "oPuesto", C::Text, 3, text42, {}, {}, {}});
  add({"SUPERVISOR", "oSupervisor", C::Text, 3, text20, {}, {}, {}});
  add({"FECHAING", "oFechaingreso", C::Date, 3, {}, {}, {}, {}});
  add({"FECHARET", "oFecharetiro", C::Date, 3, {}, {}, {}, {}});
  add({"TIPOTRAB", "oTipoTrabajador", C::Choice, 3, {}, {"oDes", "oEmp", "oObr"}, {"D", "E", "O"}, {}});
  return m;
}

// Drops only the blanks at the end, the ones that pad a stored text; blanks in front stay.
std::string rtrim(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// A control missing from the map reads as "", so writePersonFields stores the empty value for it
// instead of leaving the old one. Callers have to pass a complete set of values. The lookup by
// string_view works because the map compares with std::less<>.
std::string valueOf(const PersonnelValues& values, std::string_view control) {
  const auto at = values.find(control);
  return at == values.end() ? std::string() : at->second;
}

// Cut or blank-padded to `width` characters (not bytes: the texts hold
// accented letters).
std::string fit(std::string_view utf8, std::size_t width) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < utf8.size() && chars < width; ++chars) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
    // first byte and a letter is never cut in half. With "Año" and width 5, the two bytes of "ñ"
    // count once, three characters are copied and two blanks follow.
    std::size_t end = at + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    out.append(utf8.substr(at, end - at));
    at = end;
  }
  // The loop ends with chars at most width, so this subtraction cannot wrap around.
  out.append(width - chars, ' ');
  return out;
}

// The code index is attached at once because seekCode searches through it.
dbf::Table openPersonnel(const fs::path& folder, const dbf::OpenOptions& options) {
  dbf::Table t = dbf::Table::open(folder / "personal.dbf", options);
  t.setIndexes({folder / "icodpers"});
  return t;
}

// Positions on the live record holding exactly the code; false when none.
bool seekCode(dbf::Table& t, std::string_view code) {
  // Only the blanks are trimmed here, no zeros are added: "45" does not find "00000045". Callers
  // holding a typed code must run it through normalisePersonCode first.
  const std::string wanted(dbf::trimmedView(code));
  if (wanted.empty()) return false;
  for (bool found = t.seekExact(wanted); found && !t.eof(); t.skip()) {
    // Records with the same code follow each other in the index. The loop therefore steps over
    // deleted ones until a live one turns up, and the first different code proves that there is
    // none.
    if (dbf::trimmedView(t.text("CODPERSON")) != wanted) return false;
    if (!t.deleted()) return true;
  }
  return false;
}

} // namespace

// Built on the first call and kept until the program ends, so references to its entries may be
// held.
const std::vector<PersonnelFieldMap>& personnelFieldMap() {
  static const std::vector<PersonnelFieldMap> map = buildMap();
  return map;
}

// An unknown name is a programming error and throws; there is no empty entry to fall back on.
const PersonnelFieldMap& personnelField(std::string_view field) {
  for (const auto& f : personnelFieldMap())
    if (f.field == field) return f;
  throw std::out_of_range("personnel field " + std::string(field));
}

PersonnelValues newPersonValues(std::string_view today, std::string_view birth) {
  PersonnelValues v;
  // Every control gets an entry first, so that the combos, option buttons and texts without a
  // proposal below are present and blank.
  for (const auto& f : personnelFieldMap()) v[std::string(f.control)] = "";
  v["oSueldo"] = "0";
  v["oActivo"] = "N";
  v["oFechanac"] = std::string(birth);
  v["oFechaingreso"] = std::string(today);
  // The retirement picker shows today, but nothing is stored unless ticked.
  v["oFecharetiro"] = "";
  return v;
}

// Works on the record the table stands on, so the caller must have appended or sought it and hold
// the table open for writing. It touches every mapped field, not just the changed ones.
void writePersonFields(dbf::Table& t, const PersonnelValues& values) {
  for (const auto& f : personnelFieldMap()) {
    const std::string v = valueOf(values, f.control);
    switch (f.conversion) {
    case C::Code: t.setText(f.field, normalisePersonCode(v)); break;
    case C::Text:
    case C::CompanyCode:
    case C::ScheduleCode:
    case C::Choice: t.setText(f.field, v); break;
    case C::Memo: t.setMemo(f.field, v); break;
    // std::round goes to the nearest whole amount, halves away from zero. Cents would be lost here
    // without notice, so salaryStorable has to be asked before saving.
    case C::Number: t.setNumber(f.field, std::round(codeValue(v))); break;
    // A text that is no date, "" included, is stored as the empty date rather than stopping the
    // save.
    case C::Date: t.setDate(f.field, dbf::Date::fromDtos(v).value_or(dbf::Date())); break;
    case C::Flag: t.setText(f.field, v == "S" ? "S" : "N"); break;
    case C::Male: t.setLogical(f.field, v == "M"); break;
    case C::Fixed: t.setText(f.field, f.fixed); break;
    }
  }
}

// Gives the values in the form writePersonFields takes, with an entry for each mapped control even
// when the field is blank.
PersonnelValues readPersonFields(const dbf::Table& t) {
  PersonnelValues v;
  for (const auto& f : personnelFieldMap()) {
    std::string& out = v[std::string(f.control)];
    switch (f.conversion) {
    case C::Code:
    case C::Text:
    case C::CompanyCode:
    case C::ScheduleCode:
    case C::Fixed: out = rtrim(t.text(f.field)); break;
    case C::Memo: out = t.memo(f.field); break;
    case C::Number: out = std::to_string(std::llround(t.number(f.field))); break;
    case C::Date: {
      const dbf::Date d = t.date(f.field);
      out = d.empty() ? std::string() : d.dtos();
      break;
    }
    case C::Flag: out = dbf::trimmedView(t.text(f.field)) == "S" ? "S" : "N"; break;
    // The field holds only true or false, so false yields "", whether the box was Femenino or
    // nothing was chosen.
    case C::Male: out = t.logical(f.field) ? "M" : ""; break;
    case C::Choice: {
      const std::string_view stored = dbf::trimmedView(t.text(f.field));
      const auto at = std::find(f.codes.begin(), f.codes.end(), stored);
      out = at == f.codes.end() ? std::string() : std::string(*at);
      break;
    }
    }
  }
  return v;
}

// Looks only at what follows the first point. "2500.75" fails on the 7, while "2500." passes
// because nothing is left to check.
bool salaryStorable(std::string_view typed) {
  const std::size_t point = typed.find('.');
  if (point == std::string_view::npos) return true;
  const std::string_view cents = typed.substr(point + 1);
  return std::all_of(cents.begin(), cents.end(), [](char c) { return c == '0' || c == ' '; });
}

// "45" becomes "00000045". "A45" and the nine digits "123456789" come back only trimmed. The test
// for an empty code matters: all_of is true for no characters, and a blank code would otherwise
// turn into "00000000" and get past the check in addPerson.
std::string normalisePersonCode(std::string_view typed) {
  const std::string_view code = dbf::trimmedView(typed);
  const bool allDigits =
      !code.empty() && code.size() <= 8 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!allDigits) return std::string(code);
  return std::string(8 - code.size(), '0') + std::string(code);
}

// The typed code is normalised before the seek, so "45" is recognised as the stored "00000045".
bool personCodeRegistered(const fs::path& workFolder, std::string_view code) {
  dbf::Table t = openPersonnel(workFolder, dbf::shared("personal"));
  return seekCode(t, normalisePersonCode(code));
}

PersonSave addPerson(const fs::path& workFolder, PersonnelValues& values) {
  // A reference into the caller's map, created blank when missing. Normalising through it makes
  // the code checked, the code written and the code the caller sees afterwards the same.
  std::string& code = values["oCodigo"];
  code = normalisePersonCode(code);
  if (code.empty()) return PersonSave::NoCode;
  // Opened exclusive before the second check and held until the append is done, so no other
  // station can add the code in between.
  dbf::Table t = openPersonnel(workFolder, dbf::exclusive("personal"));
  // Another station may have added the code since it was checked on a
  // shared open.
  if (seekCode(t, code)) return PersonSave::Registered;
  t.append();
  writePersonFields(t, values);
  t.close();
  return PersonSave::Saved;
}

PersonSave updatePerson(const fs::path& workFolder, std::string_view code, const PersonnelValues& values) {
  dbf::Table t = openPersonnel(workFolder, dbf::exclusive("personal"));
  if (!seekCode(t, code)) return PersonSave::NotFound;
  PersonnelValues kept = values;
  // The code field is locked while editing: the record keeps its code.
  kept["oCodigo"] = rtrim(t.text("CODPERSON"));
  writePersonFields(t, kept);
  t.close();
  return PersonSave::Saved;
}

std::optional<PersonnelValues> loadPersonValues(const fs::path& workFolder, std::string_view code) {
  // Reading needs no exclusive open, so other stations can go on using the table.
  dbf::Table t = openPersonnel(workFolder, dbf::shared("personal"));
  if (!seekCode(t, code)) return std::nullopt;
  return readPersonFields(t);
}

std::vector<std::string> comboItems(const fs::path& workFolder, ComboKind kind) {
  // "No Definido" has to stay at position 0, which findComboItem and keepComboCode return for "no
  // code".
  std::vector<std::string> items{std::string(kNotDefined)};
  if (kind == ComboKind::Schedule) {
    std::vector<std::string> schedules;
    for (const auto& s : schedules::loadSchedules(workFolder))
      schedules.push_back(fit(s.code, 2) + std::string(6, ' ') + fit(s.general.entry, 5) + "   " +
                          (s.type == 'V' ? "VARIADO" : "NORMAL ") + "    " + s.rest);
    // Sorted apart from the first item, which keeps its place. The code leads each text, so this
    // is the order of the codes.
    std::sort(schedules.begin(), schedules.end());
    items.insert(items.end(), schedules.begin(), schedules.end());
    return items;
  }
  const CodeTable& table = kind == ComboKind::Company ? companies() : kind == ComboKind::Group ? groups() : options();
  // The code goes last, at a fixed width. Accented letters take more than one byte, so its
  // distance from the start varies in bytes, and comboItemCode counts from the end instead.
  for (const auto& r : loadCodes(workFolder, table))
    items.push_back(fit(r.texts.empty() ? std::string() : r.texts.front(), 25) + "   " + fit(r.code, kCodeWidth));
  return items;
}

std::string comboItemCode(std::string_view item, ComboKind kind) {
  if (item.substr(0, 2) == "No") return {};
  if (kind == ComboKind::Schedule) return rtrim(item.substr(0, 2));
  // An item no longer than the code width is taken whole; the subtraction would wrap around for a
  // shorter one.
  return rtrim(item.size() <= kCodeWidth ? item : item.substr(item.size() - kCodeWidth));
}

// Trailing blanks are ignored on both sides. The "No Definido" item gives a blank code and never
// matches, so a result of 0 can only mean that nothing was found.
int findComboItem(const std::vector<std::string>& items, std::string_view code, ComboKind kind) {
  const std::string wanted = rtrim(code);
  if (wanted.empty()) return 0;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (comboItemCode(items[k], kind) == wanted) return static_cast<int>(k);
  return 0;
}

int keepComboCode(std::vector<std::string>& items, std::string_view code, ComboKind kind) {
  const std::string wanted = rtrim(code);
  if (wanted.empty()) return 0;
  // With four items and the code "00077" in none of them, a fifth is added and 3 + 1 = 4 is
  // returned. A second call finds it at 4 and adds nothing.
  if (const int at = findComboItem(items, wanted, kind); at > 0) return at;
  // The opening bracket keeps comboItemCode from taking the added item for "No Definido".
  const std::string_view note = "(no registrado)";
  if (kind == ComboKind::Schedule)
    items.push_back(fit(wanted, 2) + std::string(6, ' ') + std::string(note));
  else
    items.push_back(fit(note, 25) + "   " + fit(wanted, kCodeWidth));
  return static_cast<int>(items.size()) - 1;
}

std::optional<std::string> storePersonPhoto(const fs::path& imagen, const fs::path& chosen, std::string_view code,
                                            std::string_view dni) {
  // The DNI names the file when there is one; the code is used only without it.
  auto name = photoFileName(PhotoName::Dni, code, dni);
  if (!name) name = photoFileName(PhotoName::CodeJpg, code, dni);
  if (!name) return "la persona no tiene codigo ni DNI";
  std::error_code error;
  // A folder that already exists is no error here.
  fs::create_directories(imagen, error);
  if (error) return error.message();
  const fs::path target = dbf::findExisting(imagen / *name).value_or(imagen / *name);
  if (auto failure = clocks::copyReplacing(chosen, target)) return failure;
  // Only now that the new photo is in place do the old ones go, both of
  // them: either would be found before the DNI's.
  for (const PhotoName old : {PhotoName::CodeBmp, PhotoName::CodeJpg}) {
    const auto file = photoFileName(old, code, dni);
    if (!file) continue;
    const auto found = dbf::findExisting(imagen / *file);
    // For a person without DNI the new photo itself has the code's name. Without this comparison
    // it would be deleted right after being stored.
    if (!found || fs::equivalent(*found, target, error)) continue;
    fs::remove(*found, error);
  }
  return std::nullopt;
}

} // namespace organisation
