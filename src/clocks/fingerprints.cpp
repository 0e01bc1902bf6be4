/*
 * Ties the fingerprint table to the personnel table and to the clocks' user lists.
 * loadTemplateCounts walks the personnel, adds missing fingerprint rows and rebuilds the indexes.
 * TemplateStore takes templates from a clock: findUser must succeed before store, because store
 * writes to the row the table stands on. TemplateReader reads templates back by code through the
 * code index that the load builds. personNumber is the shared rule for reading a code or clock id
 * as a number, in matching, storing and enrolling alike.
 */
#include "clocks/fingerprints.h"

#include "clocks/usercheck.h"
#include "dbf/codepage.h"
#include "dbf/paths.h"
#include "dbf/text.h"

#include <algorithm>
#include <map>

namespace clocks {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplateTable = "hphuella";
constexpr const char* kCodeIndex = "icodhuella";
constexpr const char* kCodeKey = "hphuella->codhuella";
constexpr const char* kNumberIndex = "inhuella";
constexpr const char* kNumberKey = "val(hphuella->codhuella)";

// The number a code's leading digits make (blanks before them aside), as
// the numeric index reads it; nothing when it starts with no digit.
std::optional<long long> leadingNumber(std::string_view code) {
  // "  42A7" gives 42 and "A7" gives nothing. Just blanks are skipped, so a sign also gives
  // nothing.
  const auto first = code.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  code.remove_prefix(first);
  const auto end = std::find_if_not(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  const auto digits = static_cast<std::size_t>(end - code.begin());
  // Any 18-digit number fits a long long, so the stoll below can't overflow; longer runs of digits
  // give nothing.
  if (digits == 0 || digits > 18) return std::nullopt;
  return std::stoll(std::string(code.substr(0, digits)));
}

std::string memoField(int finger) { return "HHUELLA" + std::to_string(finger); }

// Built once, on the first call. The position in the array is the finger number, from "HHUELLA0"
// to "HHUELLA9", and the references handed out stay valid.
const std::array<std::string, kFingers>& memoFields() {
  static const std::array<std::string, kFingers> names = [] {
    std::array<std::string, kFingers> n;
    for (int f = 0; f < kFingers; ++f) n[static_cast<std::size_t>(f)] = memoField(f);
    return n;
  }();
  return names;
}

dbf::Table openTemplates(const fs::path& work, dbf::OpenMode mode) {
  dbf::OpenOptions options;
  options.alias = kTemplateTable;
  options.mode = mode;
  return dbf::Table::open(dbf::tableFile(work, kTemplateTable), options);
}

} // namespace

bool hasTemplate(std::string_view text) { return !dbf::trimmedView(text).empty(); }

// The DNI is written just when the row is appended; a row that exists keeps the one it has, even
// if `dni` differs.
int FCUENTAHUELLAS(dbf::Table& hphuella, std::string_view code, std::string_view dni) {
  if (!hphuella.seekExact(code)) {
    hphuella.append();
    hphuella.setText("CODHUELLA", code);
    hphuella.setText("DNIHUELLA", dni);
    return 0;
  }
  int count = 0;
  for (const auto& field : memoFields())
    // A memo that points nowhere holds nothing; only the others are read.
    if (!hphuella.isBlank(field) && hasTemplate(hphuella.memo(field))) ++count;
  return count;
}

TemplateLoad loadTemplateCounts(const fs::path& work) {
  TemplateLoad out;
  dbf::Table templates = openTemplates(work, dbf::OpenMode::Exclusive);
  // Built before the walk, since each person's row is looked up by code.
  templates.createIndex(work / kCodeIndex, kCodeKey);
  dbf::Table personal = dbf::Table::open(dbf::tableFile(work, "personal"), dbf::shared("personal"));
  personal.setIndexes({work / "icodpers"});
  // Counted from the table, not from the list, so a person skipped below for a blank code is still
  // in this figure.
  out.personnelRecords = personal.recCount();
  for (personal.goTop(); !personal.eof(); personal.skip()) {
    PersonTemplates p;
    p.code = personal.trimmedText("CODPERSON");
    if (p.code.empty()) continue;
    p.name = personal.trimmedText("NOMPERSON");
    p.dni = personal.trimmedText("DNIPERSON");
    p.company = personal.trimmedText("GPEMPRESA");
    p.group = personal.trimmedText("GPGRUPO");
    p.activo = personal.trimmedText("ACTIVO");
    // The row is looked up and made with the code as stored, blanks and all.
    p.templates = FCUENTAHUELLAS(templates, personal.text("CODPERSON"), personal.text("DNIPERSON"));
    out.totalTemplates += p.templates;
    if (p.activo == "S") ++out.activePersons;
    out.persons.push_back(std::move(p));
  }
  personal.close();
  // Built after the walk so that it takes in the rows the walk appended.
  if (!out.persons.empty()) templates.createIndex(work / kNumberIndex, kNumberKey);
  templates.close();
  return out;
}

std::string rightAligned(long long value, int width) {
  std::string s = std::to_string(value);
  // The sizes are compared as int, so a zero or negative width adds no blanks instead of turning
  // into a huge unsigned count.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::string activeColumn(std::string_view activo) { return dbf::trimmedView(activo) == "S" ? "Ok" : "xx"; }

std::string personFooter(const TemplateLoad& load) {
  return rightAligned(load.personnelRecords, 4) + " Usuarios " + rightAligned(load.activePersons, 4) +
         rightAligned(load.totalTemplates, 4);
}

std::string clockFooter(int users, int templates) {
  return rightAligned(users, 4) + " Usrs " + rightAligned(templates, 4);
}

std::string connectedLabel(int slot) { return "Equipo " + std::to_string(slot) + " : " + " Conectado ............ "; }

std::string clockEnabledColumn(bool enabled) { return enabled ? "OK" : "xx"; }

// Numbers pick the candidates and the DNI decides. User "7" is compared with persons "7" and
// "00000007", and each one whose DNI agrees with the user's name is marked. The inner loop doesn't
// stop at the first hit, so several persons can be marked for one user.
void matchLists(std::vector<PersonTemplates>& persons, std::vector<ClockTemplateUser>& users) {
  // Persons by their number, so that each clock user looks only at the
  // persons it could be.
  std::multimap<long long, std::size_t> byNumber;
  for (std::size_t i = 0; i < persons.size(); ++i) {
    // Cleared before the number is read, so a person whose code names nobody ends up unmarked
    // whatever an earlier match left.
    persons[i].found = false;
    if (const auto n = personNumber(persons[i].code)) byNumber.emplace(*n, i);
  }
  for (auto& user : users) {
    user.found = false;
    const auto n = personNumber(user.id);
    if (!n) continue;
    const auto [first, last] = byNumber.equal_range(*n);
    for (auto it = first; it != last; ++it) {
      PersonTemplates& person = persons[it->second];
      if (sameNumber(person.dni, user.name)) {
        person.found = true;
        user.found = true;
      }
    }
  }
}

std::optional<long long> personNumber(std::string_view codeOrId) {
  const std::string_view t = dbf::trimmedView(codeOrId);
  // The digit test also refuses signs and inner blanks, and eight digits can't overflow. "
  // 00000042 " gives 42; "7A", "-5" and "123456789" give nothing.
  if (t.empty() || t.size() > 8 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(std::string(t));
}

bool storableTemplate(std::string_view utf8) {
  // The two bytes are looked for after the conversion, in the form the memo would hold. Text that
  // can't be converted is refused as well.
  const auto bytes = dbf::cp1252::fromUtf8(utf8);
  return bytes && bytes->find('\x1A') == std::string::npos && bytes->find('\0') == std::string::npos;
}

TemplateStore::TemplateStore(const fs::path& work) : table_(openTemplates(work, dbf::OpenMode::Exclusive)) {
  table_.createIndex(work / kNumberIndex, kNumberKey);
}

// On success the table is left on the person's row, which store then writes to. After false the
// position means nothing, so store must not follow.
bool TemplateStore::findUser(std::string_view clockId) {
  const auto number = personNumber(clockId);
  if (!number) return false;
  // The index keeps a code's leading digits as its number, so "7A" sits
  // beside "00000007"; only a row whose whole code is that number is the
  // person's.
  for (bool hit = table_.seek(static_cast<double>(*number)); hit && !table_.eof(); table_.skip()) {
    const std::string code = table_.text("CODHUELLA");
    // A different leading number means the run of equal keys is over; without this the walk would
    // go on to the end of the table.
    if (leadingNumber(code) != *number) break;
    if (personNumber(code) == number) return true;
  }
  return false;
}

TemplateStore::Outcome TemplateStore::store(int finger, std::string_view utf8) {
  if (!hasTemplate(utf8)) return Outcome::Empty;
  // at() throws for a finger outside 0 to 9, but an empty template has returned before this check.
  const std::string& field = memoFields().at(static_cast<std::size_t>(finger));
  // Compared before the test below, so a template equal to the stored one costs no write and is
  // never reported as refused.
  if (table_.memo(field) == utf8) return Outcome::Unchanged;
  if (!storableTemplate(utf8)) return Outcome::Refused;
  table_.setMemo(field, utf8);
  return Outcome::Written;
}

TemplateReader::TemplateReader(const fs::path& work) : table_(openTemplates(work, dbf::OpenMode::Shared)) {
  table_.setIndexes({work / kCodeIndex});
}

// The position in the result is the finger number. A blank memo is not read and its place stays an
// empty text, so a person with a row but no templates gets ten empty texts, not nothing.
std::optional<std::array<std::string, kFingers>> TemplateReader::templates(std::string_view code) {
  if (!table_.seekExact(code)) return std::nullopt;
  std::array<std::string, kFingers> out;
  for (int f = 0; f < kFingers; ++f) {
    const std::string& field = memoFields()[static_cast<std::size_t>(f)];
    if (!table_.isBlank(field)) out[static_cast<std::size_t>(f)] = table_.memo(field);
  }
  return out;
}

// "00000042" becomes "42", while "00000000" gives nothing.
std::optional<std::string> enrolNumber(std::string_view code) {
  const auto n = personNumber(code);
  if (!n || *n == 0) return std::nullopt;
  return std::to_string(*n);
}

// The table is created first and then opened exclusive to be filled. A row whose DNI finds nobody
// is still written, with the name field left as append made it.
void writeClockList(const fs::path& work, const std::vector<ClockListRow>& rows) {
  const fs::path file = dbf::tableFile(work, "listadopersonal");
  dbf::Table::create(
      file, {{"codperson", 'C', 8, 0}, {"dniperson", 'C', 9, 0}, {"nomperson", 'C', 50, 0}, {"nrohuellas", 'C', 3, 0}});
  dbf::Table personal = dbf::Table::open(dbf::tableFile(work, "personal"), dbf::shared("personal"));
  personal.setIndexes({work / "idocpers"});
  dbf::Table listado = dbf::Table::open(file, dbf::exclusive("listado"));
  for (const auto& row : rows) {
    listado.append();
    listado.setText("codperson", row.id);
    listado.setText("dniperson", row.name);
    listado.setText("nrohuellas", row.fingers);
    // The whole DNI: a shorter text would find whoever's DNI begins with it.
    const std::string_view dni = dbf::trimmedView(row.name);
    if (!dni.empty() && personal.seekExact(dni)) listado.setText("nomperson", personal.trimmedText("NOMPERSON"));
  }
  listado.close();
  personal.close();
}

} // namespace clocks
