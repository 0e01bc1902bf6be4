/*
 * Reads `personal` for the list, the details and the card, and looks after its deletions and
 * indexes. The functions taking a person's code share seekPerson, which leaves the table on the
 * live record, and rowAt or the field reads then copy from that position; hasPunches seeks the
 * punch table instead. Company and group names come from their own tables through lookUpName, with
 * blanks standing in for a code not found. Each function opens the table it needs, so no open
 * table is kept between calls. memoLines and captionDate only shape text for display.
 */
#include "organisation/personnelfile.h"

#include "datastore/schema.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace organisation {

namespace {

constexpr std::size_t kCodeWidth = 8;

dbf::Table openPersonnel(const fs::path& folder, const dbf::OpenOptions& options = dbf::shared("personal")) {
  dbf::Table t = dbf::Table::open(folder / "personal.dbf", options);
  // The open can come back without an open table, and indexes are attached only to one that is
  // open; loadPersonnelList tests the same thing.
  if (t.isOpen()) t.setIndexes({folder / "icodpers"});
  return t;
}

// The code as the key holds it: blank-padded to its width, so that a prefix
// seek matches it whole.
std::string punchKeyPrefix(std::string_view code) {
  std::string key(dbf::trimmedView(code));
  // "123" gets five blanks, so its fourth position is a blank where the key of "1234" has a digit.
  // A code of eight characters or more is left as it is.
  if (key.size() < kCodeWidth) key.append(kCodeWidth - key.size(), ' ');
  return key;
}

// Positions on the first live record of the code; false when none.
bool seekPerson(dbf::Table& t, std::string_view code) {
  if (dbf::trimmedView(code).empty()) return false;
  // Whatever the hide-deleted switch says, a record marked deleted is not
  // the person.
  for (bool found = t.seekExact(std::string(dbf::trimmedView(code))); found && !t.eof(); t.skip()) {
    // Equal codes stand together in the index, so the first different one ends the search.
    if (dbf::trimmedView(t.text("CODPERSON")) != dbf::trimmedView(code)) return false;
    if (!t.deleted()) return true;
  }
  return false;
}

// Copies from the record the table stands on and does not move it. Texts keep their padding; only
// the worker type is translated.
PersonnelRow rowAt(const dbf::Table& t) {
  PersonnelRow r;
  r.code = t.text("CODPERSON");
  r.name = t.text("NOMPERSON");
  r.dni = t.text("DNIPERSON");
  r.fotocheck = t.text("FOTOCHECK");
  r.company = t.text("GPEMPRESA");
  r.group = t.text("GPGRUPO");
  r.option = t.text("GPOPCIONAL");
  r.schedule = t.text("HORARIO");
  r.workerType = workerTypeText(t.text("TIPOTRAB"));
  r.recno = t.recNo();
  return r;
}

// Finds the first live record of the code through the given index and returns its name field as
// stored. A blank code is answered without opening the table.
std::string lookUpName(const fs::path& folder, const char* file, const char* index, const char* codeField,
                       std::string_view code, const char* nameField) {
  if (dbf::trimmedView(code).empty()) return "     ";
  dbf::Table t = dbf::Table::open(folder / (std::string(file) + ".dbf"), dbf::shared(file));
  t.setIndexes({folder / index});
  for (bool found = t.seekExact(std::string(dbf::trimmedView(code))); found && !t.eof(); t.skip()) {
    if (dbf::trimmedView(t.text(codeField)) != dbf::trimmedView(code)) break;
    if (!t.deleted()) return t.text(nameField);
  }
  return "     ";
}

// Where the code point that starts at byte `at` ends.
std::size_t codePointEnd(std::string_view s, std::size_t at) {
  // Moves on by one byte at least, then over the UTF-8 continuation bytes.
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Appends the pieces of one line to `out`. With width 6, "uno dos tres" gives "uno ", "dos " and
// "tres": six characters end inside "dos", so the cut falls back to just after the blank. The
// width must be above 0, or nothing would be cut and the loop would not end.
void wrapLine(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  while (!line.empty()) {
    // The byte at which `width` characters end, and the last blank before.
    std::size_t at = 0;
    std::size_t chars = 0;
    std::size_t lastBlank = std::string_view::npos;
    while (at < line.size() && chars < width) {
      if (line[at] == ' ') lastBlank = at;
      at = codePointEnd(line, at);
      ++chars;
    }
    // What is left fits, so it goes out whole, blanks included.
    if (at >= line.size()) {
      out.emplace_back(line);
      return;
    }
    // A word longer than the width offers no blank to break after and is split here, between two
    // characters and never inside one.
    std::size_t cut = at;
    if (line[at] != ' ' && lastBlank != std::string_view::npos && lastBlank > 0) cut = lastBlank + 1;
    out.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
  }
}

} // namespace

// The letter must be a capital: "o" gives the blank just as an unknown type does.
std::string workerTypeText(std::string_view tipotrab) {
  const std::string_view t = dbf::trimmedView(tipotrab);
  if (t == "O") return "Obrero";
  if (t == "E") return "Empleado";
  if (t == "D") return "Designado";
  return " ";
}

std::optional<std::vector<PersonnelRow>> loadPersonnelList(const fs::path& workFolder) {
  std::vector<PersonnelRow> rows;
  dbf::Table t = openPersonnel(workFolder);
  // None tells a table that was not opened from one without people, which gives an empty list.
  if (!t.isOpen()) return std::nullopt;
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted() || t.isBlank("CODPERSON")) continue;
    rows.push_back(rowAt(t));
  }
  return rows;
}

std::optional<PersonRecord> readPerson(const fs::path& workFolder, std::string_view code) {
  dbf::Table t = openPersonnel(workFolder);
  if (!seekPerson(t, code)) return std::nullopt;
  PersonRecord p;
  p.row = rowAt(t);
  p.address = t.text("DIRPERSON");
  p.phone1 = t.text("TELEFONO1");
  p.phone2 = t.text("TELEFONO2");
  p.fax = t.text("FAX");
  p.mail = t.text("MAIL");
  p.cusspp = t.text("CUSSPP");
  p.autogen = t.text("AUTOGENERA");
  p.post = t.text("CARGPERSON");
  p.familyRef = t.text("DIRPADRE");
  p.addressRef = t.text("DIRREFER");
  p.notes = t.memo("ADIPERSON");
  p.birth = t.date("FECHANAC");
  p.entry = t.date("FECHAING");
  return p;
}

bool hasPunches(const fs::path& workFolder, std::string_view code) {
  dbf::Table t = dbf::Table::open(workFolder / "asiste.dbf", dbf::shared("asiste"));
  t.setIndexes({workFolder / "iasiscod"});
  // The seek needs only the front of the key to match, so whatever follows the code in it plays no
  // part.
  return t.seek(punchKeyPrefix(code));
}

bool deletePerson(const fs::path& workFolder, std::string_view code) {
  dbf::Table t = dbf::Table::open(workFolder / "personal.dbf", dbf::exclusive("personal"));
  t.setIndexes({workFolder / "icodpers", workFolder / "idocpers"});
  // The seek also places the table on the record that deleteRecord then marks.
  if (!seekPerson(t, code)) return false;
  t.deleteRecord();
  t.close();
  return true;
}

void rebuildPersonnelIndexes(const fs::path& workFolder) {
  dbf::OpenOptions options = dbf::shared("personal");
  // The files are built anew whatever they hold now, so none is attached.
  options.standardIndexes = false;
  dbf::Table t = dbf::Table::open(workFolder / "personal.dbf", options);
  datastore::buildStandardIndexes(t, datastore::tableDef("personal"));
  t.close();
}

std::string companyName(const fs::path& workFolder, std::string_view company) {
  return lookUpName(workFolder, "gpempres", "igpempre", "GPEMPRESA", company, "GPRAZONSOC");
}

std::string groupName(const fs::path& workFolder, std::string_view group) {
  return lookUpName(workFolder, "gpgrupo", "igpgrupo", "GPGRUPO", group, "GPDESGRUP");
}

// Walks the table in stored order without an index, unlike companyName, and stops at the first
// live match.
CardCompany cardCompany(const fs::path& workFolder, std::string_view company) {
  CardCompany none{std::string(40, ' '), std::string(11, ' '), std::string(50, ' ')};
  if (dbf::trimmedView(company).empty()) return none;
  dbf::Table t = dbf::Table::open(workFolder / "gpempres.dbf", dbf::shared("gpempres"));
  for (t.goTop(); !t.eof(); t.skip()) {
    if (t.deleted() || dbf::trimmedView(t.text("GPEMPRESA")) != dbf::trimmedView(company)) continue;
    return {t.text("GPRAZONSOC"), t.text("GPERUC"), t.text("GPDIRECCIO")};
  }
  return none;
}

std::string captionDate(dbf::Date date) {
  if (date.empty()) return "  /  /    ";
  // dd/mm/yyyy takes 10 characters and the closing null, so 16 leaves room; snprintf would cut a
  // longer text rather than overrun it.
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day(), date.month(), date.year());
  return text;
}

// The members carry the row's texts with their padding; only the name inside the caption is
// trimmed, so that no gap opens before "en el Periodo".
AdjustmentHandOver adjustmentHandOver(const fs::path& workFolder, const PersonnelRow& row, dbf::Date from, dbf::Date to,
                                      AdjustmentKind kind) {
  AdjustmentHandOver h;
  h.cCodperson = row.code;
  h.cDniperson = row.dni;
  h.cEmpresa = row.company;
  h.dfechai = from;
  h.dfechaf = to;
  h.cNombreper = row.name;
  h.cGrupo = row.group;
  h.cHorario = row.schedule;
  h.cRazonSoc = companyName(workFolder, row.company);
  h.cNomgrupo = groupName(workFolder, row.group);
  const std::string name(dbf::trimmedView(row.name));
  h.caption = (kind == AdjustmentKind::Attendance ? "Relacion de Asistencia de " : "Relacion de Marcaciones de ") +
              name + " en el Periodo desde : " + captionDate(from) + " al " + captionDate(to);
  return h;
}

// "a", CR LF, CR LF, "b" gives "a", an empty line and "b". A line end closing the text adds no
// empty line after it, because the loop stops once nothing is left.
std::vector<std::string> memoLines(std::string_view text, std::size_t width) {
  std::vector<std::string> out;
  // wrapLine would never finish with a width of 0.
  if (width == 0) return out;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (line.empty())
      out.emplace_back();
    else
      wrapLine(line, width, out);
    if (end == std::string_view::npos) break;
    // CR LF, LF or a lone CR ends a line.
    const std::size_t next = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return out;
}

} // namespace organisation
