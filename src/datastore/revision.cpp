#include "datastore/revision.h"

#include "datastore/schema.h"
#include "datastore/timerules.h"
#include "dbf/codepage.h"
#include "dbf/error.h"
#include "dbf/ntx.h"
#include "dbf/paths.h"
#include "dbf/staged.h"
#include "dbf/table.h"
#include "dbf/text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace datastore {

namespace {

using dbf::trimmed;

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// For each field of `to`, the field of `from` it takes: the n-th field of a
// name takes the n-th of that name, or none (-1).
std::vector<int> fieldPlan(const std::vector<dbf::Field>& from, const std::vector<dbf::Field>& to) {
  std::vector<int> plan;
  for (std::size_t t = 0; t < to.size(); ++t) {
    int occurrence = 0;
    for (std::size_t k = 0; k < t; ++k) occurrence += sameName(to[k].name, to[t].name) ? 1 : 0;
    int source = -1;
    for (std::size_t s = 0; s < from.size() && source < 0; ++s)
      if (sameName(from[s].name, to[t].name) && occurrence-- == 0) source = static_cast<int>(s);
    plan.push_back(source);
  }
  return plan;
}

// The value of a non-memo field as text, the way it reads in a key.
std::string textOf(const dbf::Table& from, int s) {
  const auto& f = from.fields()[static_cast<std::size_t>(s)];
  if (f.type == dbf::FieldType::Memo) return from.memo(s);
  if (f.type == dbf::FieldType::Character) return dbf::cp1252::toUtf8(from.rawView(s));
  return trimmed(from.rawView(s));
}

void carryValue(const dbf::Table& from, int s, dbf::Table& to, int t, std::size_t& lost) {
  using dbf::FieldType;
  const auto& fs_ = from.fields()[static_cast<std::size_t>(s)];
  const auto& ft = to.fields()[static_cast<std::size_t>(t)];
  if (fs_.type == ft.type && fs_.type != FieldType::Memo &&
      (fs_.type == FieldType::Character || (fs_.width == ft.width && fs_.decimals == ft.decimals))) {
    to.setRaw(t, from.rawView(s)); // text is cut or padded to the new width
    return;
  }
  if (from.isBlank(s)) return; // a blank stays blank, whatever the new type
  switch (ft.type) {
  case FieldType::Character:
    if (fs_.type == FieldType::Memo)
      to.setText(t, from.memo(s));
    else
      to.setRaw(t, fs_.type == FieldType::Character ? std::string(from.rawView(s)) : trimmed(from.rawView(s)));
    return;
  case FieldType::Numeric: {
    const double v = fs_.type == FieldType::Numeric ? from.number(s) : textValue(textOf(from, s));
    try {
      to.setNumber(t, v);
    } catch (const dbf::Error& e) {
      if (e.kind() != dbf::ErrorKind::InvalidValue) throw;
      ++lost;
    }
    return;
  }
  case FieldType::Date:
    if (const auto d = dbf::Date::fromDtos(trimmed(textOf(from, s)))) to.setDate(t, *d);
    return;
  case FieldType::Logical: {
    const std::string v = trimmed(textOf(from, s));
    if (v.empty()) return;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    if (c == 'T' || c == 'Y' || c == 'S')
      to.setLogical(t, true);
    else if (c == 'F' || c == 'N')
      to.setLogical(t, false);
    return;
  }
  case FieldType::Memo: {
    // A memo is carried exactly as stored (templates must reach the clock
    // as it gave them); only a text field's padding is no part of its value.
    std::string v = textOf(from, s);
    if (fs_.type != FieldType::Memo)
      while (!v.empty() && v.back() == ' ') v.pop_back();
    to.setMemo(t, v);
    return;
  }
  }
}

// Appends the current record of `from` to `to` through a field plan.
void carryRecord(const dbf::Table& from, dbf::Table& to, const std::vector<int>& plan, std::size_t& lost) {
  to.append();
  for (std::size_t t = 0; t < plan.size(); ++t)
    if (plan[t] >= 0) carryValue(from, plan[t], to, static_cast<int>(t), lost);
  if (from.deleted()) to.deleteRecord();
}

int percentOf(std::uint64_t done, std::uint64_t total) {
  return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

// Reports the share done only when it moves, so that windows are not
// redrawn once per record.
class RecordMeter {
public:
  RecordMeter(RevisionProgress* progress, std::uint32_t total) : progress_(progress), total_(total) {
    if (progress_) progress_->records(0);
  }
  void at(std::uint32_t done) {
    if (!progress_) return;
    const int p = percentOf(done, total_);
    if (p != last_) progress_->records(last_ = p);
  }

private:
  RevisionProgress* progress_;
  std::uint32_t total_;
  int last_ = 0;
};

std::optional<fs::path> memoOf(const fs::path& table) { return dbf::findExisting(dbf::companionPath(table, ".dbt")); }

// A table of the current structure built aside, beside the one it is to
// replace, and removed again unless it took that table's place.
dbf::StagedTable stagedFor(const fs::path& work, const TableDef& def) {
  return dbf::StagedTable(dbf::tableFile(work, def.file), def.fields, std::string(def.alias));
}

std::string_view codeFieldOf(std::string_view table) {
  if (table == "asiste" || table == "incidencia") return "CODPERSONA";
  if (table == "hphuella") return "CODHUELLA";
  if (table == "personal") return "CODPERSON";
  return {};
}

void copyFile(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The copy a revision keeps of a table as it found it, byte for byte.
void backUp(const fs::path& table, const fs::path& backup, std::string_view file) {
  copyFile(table, backup / (std::string(file) + "baq.dbf"));
  if (auto memo = memoOf(table)) copyFile(*memo, backup / (std::string(file) + "baq.dbt"));
}

// Personnel codes (and, in the punch table, punch times) in their one form.
void fajustacod(dbf::Table& t, std::string_view file, RevisionProgress& progress) {
  const std::string_view code = codeFieldOf(file);
  const bool punches = file == "asiste";
  if (code.empty() && !punches) return;
  const int codeField = code.empty() ? -1 : t.fieldIndex(code);
  const int timeField = punches ? t.fieldIndex("HORA") : -1;
  RecordMeter meter(&progress, t.recCount());
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (codeField >= 0) {
      const std::string v(t.rawView(codeField));
      const std::string w = normalisedPersonCode(v);
      if (w != v) t.setRaw(codeField, w);
    }
    if (timeField >= 0) {
      const std::string v(t.rawView(timeField));
      const std::string w = normalisedPunchTime(v);
      if (w != v) t.setRaw(timeField, w);
    }
    meter.at(n);
  }
  t.flush();
}

// One record per personnel code, date and time, the lowest record number
// of each, stored in that order. Returns the number removed.
std::size_t fajustasicod(dbf::StagedTable& staged, const fs::path& backup, dbf::StagedTable& result,
                         RevisionProgress& progress) {
  dbf::Table& t = staged.table();
  t.flush();
  t.copyTo(backup / "asistebak.dbf");
  t.pack();
  t.createIndex(backup / "ihju.ntx", "asiste->codpersona+dtos(asiste->fecha)+hora", /*unique=*/true);
  const auto plan = fieldPlan(t.fields(), result.table().fields());
  const std::uint32_t total = t.recCount();
  RecordMeter meter(&progress, total);
  std::size_t lost = 0;
  std::uint32_t done = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    carryRecord(t, result.table(), plan, lost);
    meter.at(++done);
  }
  t.closeIndexes();
  result.table().flush();
  result.table().copyTo(backup / "asistebar.dbf");
  return total - done;
}

std::size_t liveRecords(dbf::Table& t) {
  std::size_t live = 0;
  for (std::uint32_t n = 1; n <= t.recCount(); ++n) {
    t.go(n);
    if (!t.deleted()) ++live;
  }
  return live;
}

// Rebuilds the fingerprint table without the rows of persons not on file.
std::size_t removeOrphanTemplates(const fs::path& work, RevisionProgress& progress) {
  const TableDef& pdef = tableDef("personal");
  const TableDef& hdef = tableDef("hphuella");
  dbf::Table personal = dbf::Table::open(dbf::tableFile(work, "personal"), dbf::exclusive(std::string(pdef.alias)));
  personal.setIndexes({work / "icodpers.ntx"});
  dbf::Table templates = dbf::Table::open(dbf::tableFile(work, "hphuella"), dbf::exclusive(std::string(hdef.alias)));
  dbf::StagedTable kept = stagedFor(work, hdef);
  const auto plan = fieldPlan(templates.fields(), kept.table().fields());
  const int code = templates.fieldIndex("CODHUELLA");
  RecordMeter meter(&progress, templates.recCount());
  std::size_t orphans = 0;
  std::size_t lost = 0;
  for (std::uint32_t n = 1; n <= templates.recCount(); ++n) {
    templates.go(n);
    if (personal.seekRaw(templates.rawView(code)))
      carryRecord(templates, kept.table(), plan, lost);
    else
      ++orphans;
    meter.at(n);
  }
  if (orphans > 0) {
    kept.table().flush();
    kept.placeOver(templates);
  }
  return orphans;
}

// Reads the stored structure of a table about to be migrated.
void pCompara(const dbf::Table& held, const TableDef& def, RevisionProgress& progress) {
  progress.examining(def.file);
  (void)dbf::Table::readHeader(held.path());
}

// Migrates one table: its original into the backup folder byte for byte,
// then the table rebuilt aside in the current structure (codes normalised,
// punches without duplicates) and put in place whole. `held` is closed.
void factualiza(const fs::path& workFolder, const TableDef& def, dbf::Table& held, RevisionReport& report,
                RevisionProgress& progress) {
  progress.updating(def.file);
  backUp(held.path(), report.backupFolder, def.file);
  dbf::StagedTable staged = stagedFor(workFolder, def);
  report.valuesLost += carryRecords(held, staged.table(), &progress);
  fajustacod(staged.table(), def.file, progress);
  if (def.file == "asiste") {
    dbf::StagedTable unique = stagedFor(workFolder, def);
    report.duplicatesRemoved += fajustasicod(staged, report.backupFolder, unique, progress);
    unique.placeOver(held);
  } else {
    staged.placeOver(held);
  }
  held.close();
}

// Packs and indexes every table, then removes orphan templates.
void findexatodos(const fs::path& workFolder, RevisionReport& report, RevisionProgress& progress);

// The order the revision packs and indexes the tables in.
const std::vector<std::string_view>& revisionIndexOrder() {
  static const std::vector<std::string_view> order = {"personal", "asiste",  "bpmodal", "gpempres", "gpgrupo",
                                                      "monitorf", "gpopcion", "hphuella", "incidencia", "horario",
                                                      "feriado",  "tareos",   "freloj"};
  return order;
}

} // namespace

fs::path backupFolderFor(const fs::path& workFolder, dbf::Date today) {
  const std::string base = "back" + today.dtos() + "hora";
  fs::path candidate = workFolder / base;
  for (int n = 2; fs::exists(candidate) || dbf::findExisting(candidate); ++n)
    candidate = workFolder / (base + std::to_string(n));
  return candidate;
}

std::string normalisedPersonCode(std::string_view code) {
  const std::string t = trimmed(code);
  if (t.empty()) return "00000000";
  if (t.size() > 8 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(code);
  return std::string(8 - t.size(), '0') + t;
}

std::string normalisedPunchTime(std::string_view time) {
  const std::string t = trimmed(time);
  if (t.size() == 5) return t + ":00";
  if (t.size() == 7) return "0" + t;
  return std::string(time);
}

std::size_t carryRecords(dbf::Table& from, dbf::Table& to, RevisionProgress* progress) {
  const auto plan = fieldPlan(from.fields(), to.fields());
  const std::uint32_t total = from.recCount();
  RecordMeter meter(progress, total);
  std::size_t lost = 0;
  for (std::uint32_t n = 1; n <= total; ++n) {
    from.go(n);
    carryRecord(from, to, plan, lost);
    meter.at(n);
  }
  to.flush();
  return lost;
}

const std::vector<ReindexStep>& reindexSteps() {
  static const std::vector<ReindexStep> steps = {
      {"personal", "Trabajando archivo de Personal "},
      {"asiste", "Trabajando archivo de Asistencia "},
      {"bpmodal", "Trabajando archivo modalidad "},
      {"gpempres", "Trabajando archivo empresas "},
      {"gpgrupo", "Trabajando archivo grupos "},
      {"gpopcion", "Trabajando archivo opciones "},
      {"horario", "Trabajando archivo opciones "},
      {"monitorf", "Trabajando archivo opciones "},
      {"incidencia", "Trabajando archivo incidencias "},
      {"feriado", "Trabajando archivo feriados "},
      {"freloj", "Trabajando archivo relojes "},
      {"tareos", "Trabajando archivo Programaciones "},
  };
  return steps;
}

void packAndIndex(const fs::path& workFolder, const TableDef& def) {
  // What an earlier re-index stopped part-way left beside the tables goes.
  dbf::removeStoppedRunsFiles(workFolder);
  dbf::OpenOptions options = dbf::exclusive(std::string(def.alias));
  options.standardIndexes = false;
  dbf::Table t = dbf::Table::open(dbf::tableFile(workFolder, def.file), options);
  // The old index files may not even match the table any more; none is
  // trusted while the records move. Each stays until its new one is put in
  // its place whole, marked so that a stop half-way leaves it to be built
  // again by the next open rather than missing or believed.
  for (const auto& ix : def.indexes)
    if (auto old = dbf::findExisting(workFolder / (std::string(ix.file) + ".ntx"))) dbf::NtxFile::markOwed(*old);
  t.pack();
  buildStandardIndexes(t, def);
  t.close();
}

RevisionReport reviseTables(const fs::path& workFolder, dbf::Date today, RevisionProgress& progress) {
  const auto& tables = persistentTables();
  const int total = static_cast<int>(tables.size());
  RevisionReport report;
  progress.tablesDone(1, total);

  // Every table is ours alone for the whole run, taken before anything is
  // written: a table another station holds stops the run here.
  std::map<std::string, dbf::Table, std::less<>> held;
  for (const auto& def : tables) {
    const fs::path p = dbf::tableFile(workFolder, def.file);
    if (!fs::exists(p)) continue;
    dbf::OpenOptions options = dbf::exclusive("Archivo");
    options.readOnly = true;
    held.emplace(std::string(def.file), dbf::Table::open(p, options));
  }

  report.backupFolder = backupFolderFor(workFolder, today);
  fs::create_directories(report.backupFolder);
  progress.started(report.backupFolder);

  int done = 1;
  for (const auto& def : tables) {
    const std::string file(def.file);
    auto it = held.find(file);
    if (def.file == "bpasiste" || it == held.end()) {
      if (it != held.end()) {
        backUp(it->second.path(), report.backupFolder, file);
        it->second.close();
      }
      createTable(def, workFolder);
    } else {
      pCompara(it->second, def, progress);
      factualiza(workFolder, def, it->second, report, progress);
    }
    if (def.file != "bpmodal") progress.tablesDone(++done, total);
  }

  {
    dbf::Table bpmodal = dbf::Table::open(dbf::tableFile(workFolder, "bpmodal"), dbf::exclusive("bpmodal"));
    if (liveRecords(bpmodal) == 0) appendBpmodalDefault(bpmodal);
  }
  progress.tablesDone(total, total);

  findexatodos(workFolder, report, progress);
  return report;
}

namespace {

void findexatodos(const fs::path& workFolder, RevisionReport& report, RevisionProgress& progress) {
  const auto& order = revisionIndexOrder();
  for (std::size_t i = 0; i < order.size(); ++i) {
    progress.reindexed(static_cast<int>(i + 1), static_cast<int>(order.size()));
    packAndIndex(workFolder, tableDef(order[i]));
  }
  report.orphanTemplates = removeOrphanTemplates(workFolder, progress);
}

} // namespace

} // namespace datastore
